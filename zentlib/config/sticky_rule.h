#pragma once
// The sticky rule: whether a field reuses the value stored on the device or
// draws a new one, what the sticky store holds for the key after the fill,
// and whether the choice is reported among the selected experiment values.
// A pure decision, so a table of cases can drive it. Any thread.
//
//   property flags             stored, same name   stored, other name   none    after
//   not sticky, overriding     draw                draw                 draw    removed
//   sticky, not overriding     reuse               reuse                draw    stored
//   sticky, overriding         reuse               draw                 draw    stored
//   not sticky, not overriding reuse               reuse                draw    removed
//
// A choice is reported when the property has several variants or the value
// was reused.
#include <string>

#include "zentlib/config/config_settings.h"
#include "zentlib/config/sticky_property_value.h"

namespace Zentro::Zentlib {

// What the sticky store holds for one property key.
enum class StoredSticky {
    None,             // no stored value
    SameExperiment,   // a value stored under the property's experiment name
    OtherExperiment,  // a value stored under another experiment name
};

struct StickyInput {
    bool isSticky = false;
    bool overrideSticky = true;
    bool hasSeveralVariants = false;
};

enum class StickySource { Draw, Reuse };

struct StickyOutcome {
    // Where the field's value comes from in the first pass.
    StickySource source = StickySource::Draw;
    // The store's state for the key after the second pass: SameExperiment
    // (the final value is stored under the property's name) or None (removed).
    StoredSticky after = StoredSticky::None;
    // The choice goes into the selected experiment values.
    bool reportChoice = false;

    bool operator==(const StickyOutcome&) const = default;
};

StickyOutcome DecideSticky(StoredSticky stored, const StickyInput& input);

// The state of a stored value (null: none) against the property's experiment
// name; names compare as exact text.
StoredSticky ClassifyStoredSticky(const StickyPropertyValue* stored,
                                  const std::string& experimentName);

StickyInput StickyInputOf(const PropSetting& prop);

}  // namespace Zentro::Zentlib
