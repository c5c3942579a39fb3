// ComputerNameSet and Wallpaper through the DLL, only with arguments they
// refuse before anything reaches the system (the unit tests put a recorder
// in the system's place for the rest).
#include "host_fixture.h"

namespace {

class MachineTest : public HostFixture {};

TEST_F(MachineTest, RefusedBeforeTheSystem) {
    writeBytes("pic.bmp", "BM");
    std::string pic = path("pic.bmp");
    fails({{"ComputerNameSet('box', 3)", 1883},
           {"ComputerNameSet(ChrStringToUnicode('box'), 7)", 1883},
           {"ComputerNameSet('b x', 0)", 1884},
           {"ComputerNameSet(ChrStringToUnicode('" + std::string(16, 'n') + "'), 4)", 1884},
           {"Wallpaper('" + path("missing.bmp") + "', 0)", 1887},
           {"Wallpaper(ChrStringToUnicode('" + path("missing.bmp") + "'), 1)", 1887},
           {"Wallpaper('" + pic + "', 2)", 1886}});
}

}  // namespace
