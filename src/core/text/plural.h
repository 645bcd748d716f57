// The plural-rule number of the current language: the catalogue's plural-rule
// text read as a decimal number. The message formatters choose their plural
// forms by it.
//
//   int rule = PluralRuleNumber();   // 1 in English
#pragma once

// 0 when no catalogue is active or the text holds no number.
int PluralRuleNumber();
