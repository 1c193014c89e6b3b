// Pictures from the program's resources: JPEG files kept as RCDATA, decoded by GDI+ once
// into a plain bitmap that GDI then draws at whatever size the control has. GDI+ is no
// KnownDLL on every Windows the program runs on: it is loaded from the system folder, and
// its flat functions are looked up there, so that no copy beside the program is imported.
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
  decltype(flat::GdipCreateHBITMAPFromBitmap)* create_hbitmap_from_bitmap = nullptr;
  decltype(flat::GdipGetImageWidth)* get_image_width = nullptr;
  decltype(flat::GdipGetImageHeight)* get_image_height = nullptr;
  decltype(flat::GdipDisposeImage)* dispose_image = nullptr;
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
        !look_up(g.create_hbitmap_from_bitmap, "GdipCreateHBITMAPFromBitmap") ||
        !look_up(g.get_image_width, "GdipGetImageWidth") ||
        !look_up(g.get_image_height, "GdipGetImageHeight") ||
        !look_up(g.dispose_image, "GdipDisposeImage")) {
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

}  // namespace

Image::Image(HBITMAP bitmap, int width, int height)
    : bitmap_(bitmap), width_(width), height_(height) {}

Image::~Image() { DeleteObject(bitmap_); }

std::unique_ptr<Image> Image::from_bytes(const void* data, std::size_t size) {
  const GdiPlus* g = gdiplus();
  if (!g || size == 0) return nullptr;
  IStream* stream = stream_of(data, size);
  if (!stream) return nullptr;
  std::unique_ptr<Image> image;
  // The decoded bitmap is gone before its stream is released.
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (g->create_bitmap_from_stream(stream, &bitmap) == Gdiplus::Ok) {
    UINT width = 0, height = 0;
    HBITMAP plain = nullptr;
    // On white where the picture is transparent.
    if (g->get_image_width(bitmap, &width) == Gdiplus::Ok &&
        g->get_image_height(bitmap, &height) == Gdiplus::Ok &&
        g->create_hbitmap_from_bitmap(bitmap, &plain, 0xFFFFFFFF) == Gdiplus::Ok) {
      image.reset(new Image(plain, static_cast<int>(width), static_cast<int>(height)));
    }
    g->dispose_image(bitmap);
  }
  stream->Release();
  return image;
}

std::unique_ptr<Image> Image::from_resource(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string upper(name);
  for (char& c : upper) c = cp1252::upper(c);
  HRSRC found = FindResourceW(nullptr, cp1252::to_wide(upper).c_str(), RT_RCDATA);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  return from_bytes(bytes, SizeofResource(nullptr, found));
}

void Image::draw(HDC dc, const RECT& box, bool proportional) const {
  const RECT target = fit(box, width_, height_, proportional);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(source, bitmap_);
  // HALFTONE averages the pixels a reduction drops, so shrunk photos do not sparkle.
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
             source, 0, 0, width_, height_, SRCCOPY);
  SelectObject(source, previous);
  DeleteDC(source);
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

}  // namespace ui::win32
