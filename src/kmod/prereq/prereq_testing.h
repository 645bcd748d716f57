// For tests only: forgets the file-protection decision kept for the run, so that one test
// process can try several option sets. The program never includes this header.
//
//   Options().disableFsGuard = 1;
//   ForgetFsguardDecision();
//   EXPECT_FALSE(IsFsguardBuildEnabled());
#pragma once

void ForgetFsguardDecision();
