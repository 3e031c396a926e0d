#include "zentlib/config/sticky_rule.h"

namespace Zentro::Zentlib {

StickyOutcome DecideSticky(StoredSticky stored, const StickyInput& input) {
    const bool exists = stored != StoredSticky::None;
    // Not overriding: any stored value wins. Overriding: only a value of the
    // same experiment, and only while the property is sticky.
    const bool reuse =
        input.overrideSticky ? (stored == StoredSticky::SameExperiment && input.isSticky) : exists;
    StickyOutcome outcome;
    outcome.source = reuse ? StickySource::Reuse : StickySource::Draw;
    outcome.after = input.isSticky ? StoredSticky::SameExperiment : StoredSticky::None;
    outcome.reportChoice = input.hasSeveralVariants || reuse;
    return outcome;
}

StoredSticky ClassifyStoredSticky(const StickyPropertyValue* stored,
                                  const std::string& experimentName) {
    if (!stored) return StoredSticky::None;
    return stored->experimentName == experimentName ? StoredSticky::SameExperiment
                                                    : StoredSticky::OtherExperiment;
}

StickyInput StickyInputOf(const PropSetting& prop) {
    return {prop.isSticky, prop.overrideSticky, prop.propValueSettings.size() > 1};
}

}  // namespace Zentro::Zentlib
