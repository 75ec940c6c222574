// The engine of the real program: the library file read once, the problem
// stated as the menus and the composition dialogues would state it, and each
// point solved by the program's own set-up and solution operations.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "batch/engine.h"

namespace vk::batch {

std::unique_ptr<Engine> load_voskel_engine(const std::filesystem::path& library, std::string& error);

}  // namespace vk::batch
