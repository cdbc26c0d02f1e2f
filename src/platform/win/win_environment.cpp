/*
 * Reads the environment and the module's path from Windows as wide strings and converts them to
 * the code page. Environment text is converted with '?' for what does not fit; the path is first
 * tried whole, then in its short form, and gets the '?' only as a last resort.
 */
#include "platform/win/win_environment.h"

#include <windows.h>

#include "platform/win/dos_text.h"

namespace dovoze::win {
namespace {

constexpr std::size_t kMostKept = 99;

std::wstring ModuleFileName() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    // A name that does not fit returns the buffer's full size, so only a smaller length is
    // complete; otherwise the buffer doubles, from 260 to 520 and on.
    DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

std::wstring ShortPathName(const std::wstring& path) {
  DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring short_name(size, L'\0');
  DWORD length = GetShortPathNameW(path.c_str(), short_name.data(), size);
  // The first call's size counts the terminating null and a successful second one does not, so
  // length >= size means the path outgrew the buffer in between.
  if (length == 0 || length >= size) return {};
  short_name.resize(length);
  return short_name;
}

}  // namespace

std::string DosStringOf(const std::wstring& text, unsigned code_page) {
  std::string dos;
  for (wchar_t c : text) {
    std::optional<std::string> byte = DosOfWide(std::wstring_view(&c, 1), code_page);
    dos += byte ? *byte : std::string("?");
  }
  return dos;
}

std::vector<std::string> DosEnvironmentStrings(unsigned code_page) {
  std::vector<std::string> strings;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return strings;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (entry[0] == L'=') continue;
    strings.push_back(DosStringOf(entry, code_page));
  }
  FreeEnvironmentStringsW(block);
  return strings;
}

std::string DosProgramPath(unsigned code_page) {
  std::wstring path = ModuleFileName();
  std::optional<std::string> dos = DosOfWide(path, code_page);
  if (dos && dos->size() <= kMostKept) return *dos;
  std::wstring short_path = ShortPathName(path);
  if (std::optional<std::string> short_dos = DosOfWide(short_path, code_page); short_dos && !short_path.empty()) {
    // A short form is used even above 99 bytes, provided it is shorter than the long one.
    if (!dos || short_dos->size() < dos->size()) return *short_dos;
  }
  return dos ? *dos : DosStringOf(path, code_page);
}

}  // namespace dovoze::win
