// haltcv-sim-dump: writes the memory of a simulated module at insertion as a
// dump, so a profile can be replayed, shared or compared like a real module.
//
//   haltcv-sim-dump PROFILE_OR_DUMP [OUTPUT.hex | OUTPUT.bin]
//
// Without an output file the hex form goes to standard output.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "haltcv/sim/profile.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: " << argv[0] << " PROFILE_OR_DUMP [OUTPUT.hex | OUTPUT.bin]\n";
    return 2;
  }
  try {
    const std::filesystem::path source = haltcv::sim::findModuleFile(argv[1]);
    const haltcv::sim::ModuleDefinition definition = haltcv::sim::loadModuleFile(argv[1]);
    const std::string comment = "module '" + definition.name + "' (" +
                                std::string(toString(*definition.image.standard())) + ")\n" +
                                "made by haltcv-sim-dump from " + source.filename().string();
    if (argc == 2) {
      std::cout << haltcv::sim::toHexDump(definition.image, comment);
      return 0;
    }
    const std::filesystem::path output = argv[2];
    std::ofstream out(output, std::ios::binary);
    if (output.extension() == ".bin") {
      const auto bytes = haltcv::sim::toBinaryDump(definition.image);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    } else {
      out << haltcv::sim::toHexDump(definition.image, comment);
    }
    if (!out) {
      std::cerr << "cannot write " << output << '\n';
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
