// Where a port's settings are stored, which of them, and the registry key
// they go under.
#pragma once

#include <cstdint>
#include <string>

#include "com_types.h"
#include "toolkit/registry_store.h"

namespace serial {

enum TSettingsStore : std::uint8_t { ssRegistry, ssIniFile };

// Groups of stored keys; they are written and read in the order
// sgLine, sgCharHandling, sgParityCheck, sgBufferSizes, sgTimeouts, sgHandshake.
enum TSettingsGroup : std::uint8_t { sgLine, sgHandshake, sgBufferSizes, sgTimeouts, sgParityCheck, sgCharHandling };

// A set of TSettingsGroup, bit n standing for the member of value n.
using TSettingsGroups = TSet<TSettingsGroup, std::uint8_t>;
inline constexpr TSettingsGroups kAllSettingsGroups{sgLine,        sgHandshake,   sgBufferSizes,
                                                    sgTimeouts,    sgParityCheck, sgCharHandling};

// Sets the registry's root key from Target's first "\"-separated component
// ("HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER" in any letter case; any other
// is dropped and leaves HKEY_CURRENT_USER) and opens, creating it when
// missing, the key <rest of Target>\<Name>. A Target without "\" opens no
// key; one with nothing after its first "\" throws std::invalid_argument.
// Whether the open succeeded is not examined: later writes fail and reads
// find nothing.
void OpenSettingsKey(toolkit::TRegistry& Registry, const std::string& Target, const std::string& Name);

// The folder under which ports keep their registry store unless told
// otherwise: $XDG_CONFIG_HOME, else ~/.config, then "/serialtester/registry".
std::string DefaultRegistryFolder();

}  // namespace serial
