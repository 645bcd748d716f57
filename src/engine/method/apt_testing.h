// Test-only access to the run's apt consent: tests of the consent start from a run that has
// not asked yet, and tests of a refusal start from one whose operator chose "Skip". The
// program never includes this header.
//
//   ForgetAptConsentForTesting();
//   RefuseAptConsentForTesting();   // HasAptConsent() false, AskAptConsent asks nothing
#pragma once

void ForgetAptConsentForTesting();
void RefuseAptConsentForTesting();
