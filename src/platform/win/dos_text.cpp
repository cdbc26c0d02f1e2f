/*
 * Picks a single-byte code page and converts strings both ways through it. Page 437 goes character
 * by character through the shared table; other pages take two system calls, one to measure and
 * check, one to fill. A single character that cannot be converted fails the whole string, so no
 * altered name comes back.
 */
#include "platform/win/dos_text.h"

#include <windows.h>

#include "platform/cp437.h"

namespace dovoze::win {
namespace {

// DOS code pages have one byte per character; a console set to UTF-8 has none of them.
bool IsSingleByte(unsigned code_page) {
  CPINFO info = {};
  return code_page != 0 && GetCPInfo(code_page, &info) && info.MaxCharSize == 1;
}

}  // namespace

unsigned DosCodePage() {
  // With no console the first value is 0, and a UTF-8 console (65001) has characters of several
  // bytes; either way the OEM page is tried next, then 437.
  for (unsigned code_page : {GetConsoleOutputCP(), GetOEMCP()}) {
    if (IsSingleByte(code_page)) return code_page;
  }
  return kCodePage437;
}

std::optional<std::wstring> WideOfDos(std::string_view dos, unsigned code_page) {
  std::wstring wide;
  if (code_page == kCodePage437) {
    for (char b : dos) {
      // Where char is signed, byte 82h would be negative and pass the test below 80h; unsigned, it
      // goes to the table.
      auto byte = static_cast<uint8_t>(b);
      wide += static_cast<wchar_t>(byte < 0x80 ? byte : platform::Cp437ToUnicode(byte));
    }
    return wide;
  }
  // The system call reports a length of 0 as an error, which would turn an empty string into a
  // failure.
  if (dos.empty()) return wide;
  int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, dos.data(), static_cast<int>(dos.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  wide.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, dos.data(), static_cast<int>(dos.size()), wide.data(), size);
  return wide;
}

std::optional<std::string> DosOfWide(std::wstring_view wide, unsigned code_page) {
  std::string dos;
  if (code_page == kCodePage437) {
    for (wchar_t c : wide) {
      std::optional<uint8_t> byte = platform::Cp437OfCharacter(static_cast<char32_t>(c));
      if (!byte) return std::nullopt;
      dos += static_cast<char>(*byte);
    }
    return dos;
  }
  if (wide.empty()) return dos;
  BOOL defaulted = FALSE;
  // Without the no-best-fit flag the system may put in a similar-looking character without setting
  // defaulted, and the result would name something else.
  int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                 nullptr, 0, nullptr, &defaulted);
  if (size <= 0 || defaulted) return std::nullopt;
  dos.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), dos.data(), size,
                      nullptr, &defaulted);
  return dos;
}

}  // namespace dovoze::win
