// For tests only: forgets the file-protection decision kept for the run, so that one test
// can try several option sets. The definition is in the kernel-module library's test hooks,
// which the program does not link.
//
//   ForgetFsguardDecision();
//   EXPECT_FALSE(IsFsguardBuildEnabled({.disable = true}));
#pragma once

void ForgetFsguardDecision();
