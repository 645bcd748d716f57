// Test-only access to the run's yum consent: tests of the consent start from a run that has
// not asked yet. The program never includes this header.
//
//   ForgetYumConsentForTesting();
#pragma once

void ForgetYumConsentForTesting();
