// Test-only access to the run's yum consent: tests of the consent start from a run that has
// not asked yet, and tests of a refusal start from one whose operator chose "Skip". The
// program never includes this header.
//
//   ForgetYumConsentForTesting();
//   RefuseYumConsentForTesting();   // HasYumConsent() false, AskYumConsent asks nothing
#pragma once

void ForgetYumConsentForTesting();
void RefuseYumConsentForTesting();
