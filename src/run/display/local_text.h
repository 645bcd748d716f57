// Display text: catalogue texts (UTF-16) turned into the machine's local multibyte
// encoding for the terminal, the text screen and printf-style messages, with the one
// default text converter of the program, a per-text cache and, with a screen on,
// shortening with "..." to the screen width.
//
//   std::printf("%s\n", LocalText(GetMessageStringW(MSG_RUN_AS_ROOT), 0));
//   std::unique_ptr<char[]> name = ToLocalMultibyte(packageName);
//
// Catalogue texts are cached by address (they do not move while the program runs), so
// LocalText must only be given texts that live for the rest of the process.
#pragma once

#include <cstddef>
#include <memory>

#include "core/processor/processor_string.h"

namespace Processor {
class Converter;
}

// The run's choice of the default converter, made after the language is settled: the
// local code page when it can show the current language's alphabet sample, else English
// in the local code page, else UTF-8 (then false). A converter that display texts made
// earlier for another language is chosen anew; one made for this language is kept (true).
bool InitTextConverter();

// Width modes of LocalText.
inline constexpr int kNoFitting = 0;
inline constexpr int kFitScreen = -1;
inline constexpr int kFitScreenLess6 = -2;

// The text in the local encoding, never null, owned by the cache; with a width mode other
// than 0 and a screen that shows display texts (the current operator's TextColumns),
// shortened to fit (a new string each call).
const char* LocalText(const char16_t* text, int widthMode);
// The UTF-16 length of a catalogue text as cached; 0 for an empty or unconvertible text.
std::size_t LocalTextWidth(const char16_t* text);
// A string that is not a catalogue text, in the local encoding (caller owns it).
std::unique_ptr<char[]> ToLocalMultibyte(const Processor::String& text);

// Screen columns of a multibyte text read up to `limit` bytes; 0 for null.
int TextDisplayWidth(const char* text, std::size_t limit);
int TextDisplayWidthOrZero(const char* text, std::size_t limit);
// How many characters of the text fit into `width` columns, less one; -1 for an empty
// text or a negative width.
int CountFittingChars(const char* text, int width);

// Whether the converter can show the alphabet sample of the current language.
bool TextConverterCanShowSample(Processor::Converter& converter);
