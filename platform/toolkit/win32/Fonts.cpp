// FontCache: looks keyed by everything CreateFontW is given, faces checked with
// EnumFontFamiliesExW.
#include "platform/toolkit/win32/Fonts.h"

#include "platform/toolkit/win32/Drawing.h"
#include "platform/winapi/Handles.h"
#include "platform/winapi/Utf16.h"

namespace peers {

namespace {

int CALLBACK NoteFaceFound(const LOGFONTW* /*font*/, const TEXTMETRICW* /*metrics*/,
                           DWORD /*fontType*/, LPARAM found) noexcept {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool FaceExists(HDC dc, const std::wstring& face, int charSet) {
  if (face.empty() || face.size() >= LF_FACESIZE)
    return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = static_cast<BYTE>(charSet);
  face.copy(wanted.lfFaceName, face.size());
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, &NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

LONG GuiFontHeight() {
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  return font.lfHeight;
}

int PitchOf(TFontPitch pitch) {
  switch (pitch) {
    case TFontPitch::fpDefault:
      break;
    case TFontPitch::fpVariable:
      return VARIABLE_PITCH;
    case TFontPitch::fpFixed:
      return FIXED_PITCH;
  }
  return DEFAULT_PITCH;
}

int QualityOf(TFontQuality quality) {
  switch (quality) {
    case TFontQuality::fqDefault:
      break;
    case TFontQuality::fqDraft:
      return DRAFT_QUALITY;
    case TFontQuality::fqProof:
      return PROOF_QUALITY;
    case TFontQuality::fqNonAntialiased:
      return NONANTIALIASED_QUALITY;
    case TFontQuality::fqAntialiased:
      return ANTIALIASED_QUALITY;
    case TFontQuality::fqCleartype:
      return CLEARTYPE_QUALITY;
    case TFontQuality::fqCleartypeNatural:
      return CLEARTYPE_NATURAL_QUALITY;
  }
  return DEFAULT_QUALITY;
}

}  // namespace

HFONT FontCache::For(const TFont& font) {
  const ResolvedFace& face = Resolve(font.Name(), font.CharSet());
  const TFontStyles style = font.Style();
  const int weight = style.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
  const bool italic = style.Contains(TFontStyle::fsItalic);
  const bool underline = style.Contains(TFontStyle::fsUnderline);
  const bool strikeOut = style.Contains(TFontStyle::fsStrikeOut);
  const int pitch = PitchOf(font.Pitch());
  const int quality = QualityOf(font.Quality());
  // Height 0 is "the default": the GUI font's size rather than the font mapper's large one.
  const int height = font.Height() != 0 ? font.Height() : static_cast<int>(GuiFontHeight());
  Look look{face.face, height, weight, italic, underline, strikeOut, face.charSet, pitch, quality};
  if (auto it = fonts_.find(look); it != fonts_.end())
    return it->second.get();
  winapi::UniqueHfont created(CreateFontW(
      height, 0, 0, 0, weight, italic, underline, strikeOut, static_cast<DWORD>(face.charSet),
      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, static_cast<DWORD>(quality),
      static_cast<DWORD>(pitch | FF_DONTCARE), face.face.c_str()));
  if (!created)
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const HFONT result = created.get();
  fonts_.emplace(std::move(look), std::move(created));
  return result;
}

const FontCache::ResolvedFace& FontCache::Resolve(const std::string& name, int charSet) {
  const auto key = std::make_pair(name, charSet);
  if (auto it = faces_.find(key); it != faces_.end())
    return it->second;
  // GDI's font mapper weighs the character set above the face name: a face that lacks the
  // set would silently become some other face. So the face is checked with the set, then
  // without it, then the substitutes are tried, each with the set. (Wine may have no Tahoma
  // at all: its own fonts are not always installed in the prefix.) A memory DC like the
  // screen has the screen's fonts, without the round trips to Wine's server that a screen DC
  // costs at its first use.
  const winapi::UniqueHdc dc(CreateCompatibleDC(nullptr));
  ResolvedFace resolved;
  const std::wstring requested = name == "default" ? std::wstring() : winapi::Widen(name);
  if (FaceExists(dc.get(), requested, charSet)) {
    resolved = ResolvedFace{requested, charSet};
  } else if (FaceExists(dc.get(), requested, DEFAULT_CHARSET)) {
    resolved = ResolvedFace{requested, DEFAULT_CHARSET};
  } else {
    for (const wchar_t* substitute : {L"Segoe UI", L"Microsoft Sans Serif"}) {
      if (FaceExists(dc.get(), substitute, charSet)) {
        resolved = ResolvedFace{substitute, charSet};
        break;
      }
    }
  }
  // "MS Shell Dlg 2" is a substitute name, never enumerated: GDI maps it to the dialog face
  // (and on to whatever it has when that is missing too, keeping the character set).
  if (resolved.face.empty())
    resolved = ResolvedFace{L"MS Shell Dlg 2", charSet};
  return faces_.emplace(key, std::move(resolved)).first->second;
}

}  // namespace peers
