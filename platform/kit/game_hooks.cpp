/*
 * Keeps the pointer to the hooks in use, which is never null.
 */
#include "platform/kit/game_hooks.h"

namespace Kit {

namespace {
GameHooks defaultHooks;
GameHooks* current = &defaultHooks;
}  // namespace

GameHooks& Hooks() {
    return *current;
}
void SetHooks(GameHooks* hooks) {
    current = hooks ? hooks : &defaultHooks;
}

}  // namespace Kit
