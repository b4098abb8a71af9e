#include "platform/win32/ErrorText.h"

#include <locale.h>
#include <string.h>

#include <cstdlib>

namespace {

bool French(const char* name) { return name != nullptr && name[0] == 'f' && name[1] == 'r'; }

// Made once, for the life of the process: a locale handle may be used by any thread.
locale_t FrenchLocale() {
  static const locale_t locale = [] {
    const char* asked = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        asked = value;
        break;
      }
    }
    // The texts come in the locale's character set: UTF-8, as the console takes them.
    for (const char* name : {French(asked) ? asked : nullptr, "fr_FR.UTF-8", "fr_FR.utf8", "fr_CA.UTF-8"}) {
      if (name == nullptr) continue;
      if (locale_t l = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name, nullptr)) return l;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

locale_t PlainLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

std::string SystemErrorText(int posixError, bool french) {
  locale_t locale = french ? FrenchLocale() : nullptr;
  if (locale == nullptr) locale = PlainLocale();
  if (locale == nullptr) return "error " + std::to_string(posixError);
  return ::strerror_l(posixError, locale);
}
