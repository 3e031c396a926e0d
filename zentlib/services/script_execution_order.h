#pragma once
// Puts a component class into the player's execution order: lower values get
// their creation, pre-first-frame and per-frame callbacks earlier; classes
// without it have 0. Use as a base: `class Host : ..., public ScriptExecutionOrder<-500>`.
namespace Zentro::Zentlib {

template <int Order>
struct ScriptExecutionOrder {
    static constexpr int scriptExecutionOrder = Order;
};

}  // namespace Zentro::Zentlib
