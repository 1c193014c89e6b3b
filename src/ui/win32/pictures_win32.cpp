// Pictures from the program's resources: JPEG files kept as RCDATA, decoded by GDI+ once
// into a plain bitmap that GDI then draws at whatever size the control has.
#include "ui/win32/win32_ui.h"
// IStream and PROPID, which the lean windows.h leaves out.
#include <objidl.h>
// gdiplus.h after the declarations it uses.
#include <gdiplus.h>

#include <algorithm>
#include <cstring>

#include "text/cp1252.h"

namespace ui::win32 {

namespace {

// GDI+ stays up for the life of the process: pictures may be decoded at any time, and
// shutting it down at exit would race with bitmaps still held by static forms.
bool start_gdiplus() {
  static const bool started = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return started;
}

// A stream over a copy of the bytes; GDI+ reads the picture from it.
IStream* stream_of(const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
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
  if (!start_gdiplus() || size == 0) return nullptr;
  IStream* stream = stream_of(data, size);
  if (!stream) return nullptr;
  std::unique_ptr<Image> image;
  {
    // The decoded bitmap must be gone before its stream is released.
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
    HBITMAP bitmap = nullptr;
    if (decoded && decoded->GetLastStatus() == Gdiplus::Ok &&
        decoded->GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmap) == Gdiplus::Ok) {
      image.reset(new Image(bitmap, static_cast<int>(decoded->GetWidth()),
                            static_cast<int>(decoded->GetHeight())));
    }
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
