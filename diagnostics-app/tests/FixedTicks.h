#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "diagnosticsapp/WizardController.h"

// The list page's ticks as a fixed set of items.
class Ticks : public WizardTicks {
public:
    explicit Ticks(std::set<int32_t> items) : items(std::move(items)) {}
    bool isChecked(int32_t item) const override { return items.count(item) != 0; }
    std::set<int32_t> items;
};
