// Pictures from the program's resources: PNG (with their transparency) or JPEG files kept
// as RCDATA, each in the size of the layouts and in twice that, decoded by GDI+ once. For
// the size of its place GDI+ draws the picture, from the size that fits best, into a bitmap
// of premultiplied alpha, which GDI lays over whatever lies beneath (as often as the place
// is painted, in whatever coordinates the device context has). GDI+ is no KnownDLL on every
// Windows the program runs on: it is loaded from the system folder, and its flat functions
// are looked up there, so that no copy beside the program is imported.
#include "ui/win32/win32_ui.h"
// IStream and PROPID, which the lean windows.h leaves out.
#include <objidl.h>
// gdiplus.h after the declarations it uses.
#include <gdiplus.h>

#include <algorithm>
#include <cstring>

#include "platform/system_libraries.h"
#include "text/cp1252.h"

namespace ui::win32 {

namespace {

namespace flat = Gdiplus::DllExports;

// The functions of GDI+ the pictures use.
struct GdiPlus {
  decltype(flat::GdipCreateBitmapFromStream)* create_bitmap_from_stream = nullptr;
  decltype(flat::GdipCloneBitmapAreaI)* clone_bitmap_area = nullptr;
  decltype(flat::GdipGetImageWidth)* get_image_width = nullptr;
  decltype(flat::GdipGetImageHeight)* get_image_height = nullptr;
  decltype(flat::GdipDisposeImage)* dispose_image = nullptr;
  decltype(flat::GdipCreateBitmapFromScan0)* create_bitmap_from_scan0 = nullptr;
  decltype(flat::GdipGetImageGraphicsContext)* get_image_graphics_context = nullptr;
  decltype(flat::GdipDeleteGraphics)* delete_graphics = nullptr;
  decltype(flat::GdipSetInterpolationMode)* set_interpolation_mode = nullptr;
  decltype(flat::GdipSetPixelOffsetMode)* set_pixel_offset_mode = nullptr;
  decltype(flat::GdipCreateImageAttributes)* create_image_attributes = nullptr;
  decltype(flat::GdipSetImageAttributesWrapMode)* set_wrap_mode = nullptr;
  decltype(flat::GdipDisposeImageAttributes)* dispose_image_attributes = nullptr;
  decltype(flat::GdipDrawImageRectRectI)* draw_image_rect_rect = nullptr;
};

template <class Function>
bool look_up(Function*& function, const char* name) {
  function = platform::system_function<Function>(L"gdiplus.dll", name);
  return function != nullptr;
}

// GDI+ started once, on the first picture, and up for the life of the process: pictures
// may be decoded at any time, and shutting it down at exit would race with bitmaps still
// held by static forms. nullptr where it is missing or does not start.
const GdiPlus* gdiplus() {
  static const GdiPlus* const started = []() -> const GdiPlus* {
    static GdiPlus g;
    decltype(Gdiplus::GdiplusStartup)* startup = nullptr;
    if (!look_up(startup, "GdiplusStartup") ||
        !look_up(g.create_bitmap_from_stream, "GdipCreateBitmapFromStream") ||
        !look_up(g.clone_bitmap_area, "GdipCloneBitmapAreaI") ||
        !look_up(g.get_image_width, "GdipGetImageWidth") ||
        !look_up(g.get_image_height, "GdipGetImageHeight") ||
        !look_up(g.dispose_image, "GdipDisposeImage") ||
        !look_up(g.create_bitmap_from_scan0, "GdipCreateBitmapFromScan0") ||
        !look_up(g.get_image_graphics_context, "GdipGetImageGraphicsContext") ||
        !look_up(g.delete_graphics, "GdipDeleteGraphics") ||
        !look_up(g.set_interpolation_mode, "GdipSetInterpolationMode") ||
        !look_up(g.set_pixel_offset_mode, "GdipSetPixelOffsetMode") ||
        !look_up(g.create_image_attributes, "GdipCreateImageAttributes") ||
        !look_up(g.set_wrap_mode, "GdipSetImageAttributesWrapMode") ||
        !look_up(g.dispose_image_attributes, "GdipDisposeImageAttributes") ||
        !look_up(g.draw_image_rect_rect, "GdipDrawImageRectRectI")) {
      return nullptr;
    }
    // GDI+ may decode through the Windows Imaging Component (Wine's does), which it loads
    // by a delayed import at the first picture: from the system folder first.
    platform::load_system_library(L"windowscodecs.dll");
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return startup(&token, &input, nullptr) == Gdiplus::Ok ? &g : nullptr;
  }();
  return started;
}

// A stream over a copy of the bytes; GDI+ reads the picture from it.
IStream* stream_of(const void* data, std::size_t size) {
  static const auto create_stream = platform::system_function<decltype(CreateStreamOnHGlobal)>(
      L"ole32.dll", "CreateStreamOnHGlobal");
  if (!create_stream) return nullptr;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (FAILED(create_stream(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return nullptr;
  }
  return stream;
}

// The picture decoded whole into memory of its own, in the pixel format that GDI+ draws
// fastest; nullptr when the bytes are no picture.
Gdiplus::GpBitmap* decode(const GdiPlus& g, const void* data, std::size_t size, int& width,
                          int& height) {
  if (size == 0) return nullptr;
  IStream* stream = stream_of(data, size);
  if (!stream) return nullptr;
  Gdiplus::GpBitmap* decoded = nullptr;
  Gdiplus::GpBitmap* copy = nullptr;
  UINT w = 0, h = 0;
  if (g.create_bitmap_from_stream(stream, &decoded) == Gdiplus::Ok) {
    if (g.get_image_width(decoded, &w) != Gdiplus::Ok ||
        g.get_image_height(decoded, &h) != Gdiplus::Ok || w == 0 || h == 0 ||
        g.clone_bitmap_area(0, 0, static_cast<INT>(w), static_cast<INT>(h), PixelFormat32bppPARGB,
                            decoded, &copy) != Gdiplus::Ok) {
      copy = nullptr;
    }
    // The decoded bitmap reads from its stream: it is gone before the stream.
    g.dispose_image(decoded);
  }
  stream->Release();
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return copy;
}

// The bytes of an RCDATA resource of the program, or nothing.
bool resource_bytes(const std::string& name, const void*& bytes, std::size_t& size) {
  HRSRC found = FindResourceW(nullptr, cp1252::to_wide(name).c_str(), RT_RCDATA);
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  bytes = loaded ? LockResource(loaded) : nullptr;
  size = bytes ? SizeofResource(nullptr, found) : 0;
  return bytes != nullptr;
}

}  // namespace

Image::~Image() {
  const GdiPlus* g = gdiplus();
  for (const Size& s : sizes_) g->dispose_image(static_cast<Gdiplus::GpBitmap*>(s.bitmap));
  if (drawn_) DeleteObject(drawn_);
}

std::unique_ptr<Image> Image::from_bytes(const void* data, std::size_t size) {
  std::unique_ptr<Image> image(new Image);
  return image->add_size(data, size) ? std::move(image) : nullptr;
}

bool Image::add_size(const void* data, std::size_t size) {
  const GdiPlus* g = gdiplus();
  if (!g) return false;
  Size s;
  s.bitmap = decode(*g, data, size, s.width, s.height);
  if (!s.bitmap) return false;
  sizes_.push_back(s);
  return true;
}

std::unique_ptr<Image> Image::from_resource(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string upper(name);
  for (char& c : upper) c = cp1252::upper(c);
  const void* bytes = nullptr;
  std::size_t size = 0;
  if (!resource_bytes(upper, bytes, size)) return nullptr;
  std::unique_ptr<Image> image = from_bytes(bytes, size);
  if (image && resource_bytes(upper + "_2X", bytes, size)) image->add_size(bytes, size);
  return image;
}

// The smallest size that covers the place, else the largest: a picture is scaled down
// rather than up, and a larger screen gets the picture drawn for it.
const Image::Size& Image::size_for(int width, int height) const {
  const Size* best = nullptr;
  for (const Size& s : sizes_) {
    if (s.width >= width && s.height >= height && (!best || s.width < best->width)) best = &s;
  }
  if (best) return *best;
  return *std::max_element(sizes_.begin(), sizes_.end(),
                           [](const Size& a, const Size& b) { return a.width < b.width; });
}

void Image::draw(HDC dc, const RECT& box, bool proportional) const {
  const RECT target = fit(box, width(), height(), proportional);
  const int w = target.right - target.left, h = target.bottom - target.top;
  if (!drawn_ || drawn_width_ != w || drawn_height_ != h) render(w, h);
  if (!drawn_) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(source, drawn_);
  const BLENDFUNCTION over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  GdiAlphaBlend(dc, target.left, target.top, w, h, source, 0, 0, w, h, over);
  SelectObject(source, previous);
  DeleteDC(source);
}

void Image::render(int width, int height) const {
  if (drawn_) DeleteObject(drawn_);
  drawn_ = nullptr;
  const GdiPlus* g = gdiplus();
  // Top down, 32 bits: the layout of GDI+'s premultiplied ARGB, which AlphaBlend takes.
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return;
  Gdiplus::GpBitmap* canvas = nullptr;
  Gdiplus::GpGraphics* graphics = nullptr;
  Gdiplus::GpImageAttributes* attributes = nullptr;
  bool done = false;
  if (g->create_bitmap_from_scan0(width, height, width * 4, PixelFormat32bppPARGB,
                                  static_cast<BYTE*>(bits), &canvas) == Gdiplus::Ok &&
      g->get_image_graphics_context(canvas, &graphics) == Gdiplus::Ok &&
      g->create_image_attributes(&attributes) == Gdiplus::Ok) {
    const Size& s = size_for(width, height);
    // A picture in the size of its place is copied pixel for pixel; another is scaled as
    // smoothly as GDI+ can, its edges continued (mirrored) so that they do not fade.
    const bool exact = s.width == width && s.height == height;
    g->set_interpolation_mode(graphics, exact ? Gdiplus::InterpolationModeNearestNeighbor
                                              : Gdiplus::InterpolationModeHighQualityBicubic);
    g->set_pixel_offset_mode(graphics, Gdiplus::PixelOffsetModeHalf);
    g->set_wrap_mode(attributes, Gdiplus::WrapModeTileFlipXY, 0, FALSE);
    done = g->draw_image_rect_rect(graphics, static_cast<Gdiplus::GpBitmap*>(s.bitmap), 0, 0, width,
                                   height, 0, 0, s.width, s.height, Gdiplus::UnitPixel, attributes,
                                   nullptr, nullptr) == Gdiplus::Ok;
  }
  if (attributes) g->dispose_image_attributes(attributes);
  if (graphics) g->delete_graphics(graphics);
  if (canvas) g->dispose_image(canvas);
  if (!done) {
    DeleteObject(bitmap);
    return;
  }
  drawn_ = bitmap;
  drawn_width_ = width;
  drawn_height_ = height;
}

RECT fit(const RECT& box, int width, int height, bool proportional) {
  const int box_width = box.right - box.left, box_height = box.bottom - box.top;
  if (!proportional || width <= 0 || height <= 0) return box;
  // Compare the two ratios by cross multiplication to stay in whole pixels.
  int w = box_width, h = box_height;
  if (static_cast<long long>(width) * box_height > static_cast<long long>(height) * box_width) {
    h = static_cast<int>(static_cast<long long>(height) * box_width / width);
  } else {
    w = static_cast<int>(static_cast<long long>(width) * box_height / height);
  }
  const int left = box.left + (box_width - w) / 2, top = box.top + (box_height - h) / 2;
  return {left, top, left + std::max(w, 1), top + std::max(h, 1)};
}

namespace {

// A picture control's image, decoded when its window is made.
struct PictureState : KindState {
  std::unique_ptr<Image> image;
};

const Image* image_of(const ControlWindow& w) {
  const auto* state = static_cast<const PictureState*>(w.kind_state.get());
  return state ? state->image.get() : nullptr;
}

void update_picture(ControlWindow& w, bool made) {
  if (made) {
    auto state = std::make_unique<PictureState>();
    state->image = Image::from_resource(static_cast<const Picture&>(*w.control).resource());
    w.kind_state = std::move(state);
  } else {
    // The controls over it show it behind their texts: they are drawn anew with it.
    RedrawWindow(GetParent(w.hwnd), &w.place, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
}

// A picture is part of the form's background, over its colour and any picture below.
void draw_picture(const ControlWindow& w, HDC dc, const RECT& box) {
  if (const Image* image = image_of(w)) {
    image->draw(dc, box, static_cast<const Picture&>(*w.control).proportional);
  }
}

constexpr backend::KindPeer kPicturePeer{nullptr, update_picture, draw_picture};

}  // namespace

}  // namespace ui::win32

namespace ui::backend {

const KindPeer* picture_peer() { return &win32::kPicturePeer; }

}  // namespace ui::backend
