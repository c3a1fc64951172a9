/*
 * Groups action categories under the settings bits with a single switch: Revive and Neutral share
 * the Units bit with Unit, and a category without a case, such as Order, gives 0.
 */
#include "chat/AnalyzerFlags.h"

#include "chat/ActionNameRecord.h"

u32 AnalyzerFlagOfCategory(u32 category)
{
    switch (category) {
    case ActionCategory::Building:
        return AnalyzerFlags::Buildings;
    case ActionCategory::Unit:
    case ActionCategory::Revive:
    case ActionCategory::Neutral:
        return AnalyzerFlags::Units;
    case ActionCategory::Research:
        return AnalyzerFlags::Research;
    case ActionCategory::Item:
        return AnalyzerFlags::Shopping;
    case ActionCategory::HeroSkill:
        return AnalyzerFlags::HeroSkills;
    default:
        return 0;
    }
}
