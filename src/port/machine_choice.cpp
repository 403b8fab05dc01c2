// machine_choice.cpp -- the starting profile, the steps of F7 and F8, the remembered choice, the title.
#include "port/machine_choice.h"

#include "port/port_config.h"

const MachineProfile* startingMachineProfile(const std::string& optionName, std::string& error) {
    if (!optionName.empty()) {
        const MachineProfile* chosen = findMachineProfile(optionName);
        if (!chosen)
            error =
                "unknown machine '" + optionName + "' for --machine (one of " + machineProfileNames() + ")";
        return chosen;
    }
    if (auto remembered = portconfig::get(MachineConfigKey)) {
        if (const MachineProfile* p = findMachineProfile(*remembered)) return p;
        portconfig::reportBadValue(MachineConfigKey, *remembered, DefaultRealTimeProfile);
        portconfig::set(MachineConfigKey, DefaultRealTimeProfile);  // written at the next save, as the others
    }
    return findMachineProfile(DefaultRealTimeProfile);
}

const MachineProfile& slowerMachineProfile(const MachineProfile& profile) {
    int i = machineProfileIndex(profile);
    return MachineProfiles[i > 0 ? i - 1 : 0];
}

const MachineProfile& fasterMachineProfile(const MachineProfile& profile) {
    int i = machineProfileIndex(profile);
    return MachineProfiles[i + 1 < MachineProfileCount ? i + 1 : i];
}

bool rememberMachineProfile(const MachineProfile& profile) {
    if (!portconfig::set(MachineConfigKey, profile.name)) return true;
    return portconfig::save();
}

std::string machineTitle(const MachineProfile& profile, bool paused) {
    return std::string("ketralon (") + profile.name + (paused ? ", paused)" : ")");
}
