/*
 * Narrows the library's shared configuration to the game's type; a failed cast gives null.
 */
#include "game_integration/rc.h"

#include "zentlib/config/rc_base.h"

namespace FizzBloom {

std::shared_ptr<Config> RC::conf() {
    return std::dynamic_pointer_cast<Config>(Zentro::Zentlib::RCBase::conf());
}

}  // namespace FizzBloom
