#pragma once
// The kit's scenes, by the names the world knows them.
namespace Kit {
inline constexpr const char* HOME_SCENE = "Home";
inline constexpr const char* LEVEL_MAP_SCENE = "LevelMap";
inline constexpr const char* GAME_SCENE = "GameScene";
}  // namespace Kit
