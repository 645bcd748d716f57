/*
 * Empties the stored decision, so the next IsFsguardBuildEnabled call decides afresh.
 */
#include "kmod/prereq/prereq_testing.h"

#include "kmod/prereq/fsguard_decision_impl.h"

void ForgetFsguardDecision() { FsguardDecision().reset(); }
