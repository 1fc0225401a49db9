// Storing a port's settings in an INI file or the registry store, and
// loading them back through the property setters.
#include "settings_store.h"

#include <cstdlib>
#include <stdexcept>

#include "com_port.h"
#include "settings_text.h"
#include "toolkit/ini_file.h"
#include "toolkit/registry_store.h"
#include "toolkit/ascii_case.h"

namespace serial {
namespace {

// The two stores seen alike by the key list below.
class SettingsSink {
 public:
  virtual ~SettingsSink() = default;
  virtual void Text(const char* key, const std::string& value) = 0;
  virtual void Integer(const char* key, std::int32_t value) = 0;
};

// The reading side takes the current value with every key, so that ReadGroup can be written once
// for a store with defaults and one without.
class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  // `current` is what a missing key gives, where the store has defaults.
  virtual std::string Text(const char* key, const std::string& current) = 0;
  virtual std::int32_t Integer(const char* key, std::int32_t current) = 0;
};

// Holds references to the file and to the section name, not copies: both must outlive the sink.
// The same goes for IniSource.
class IniSink : public SettingsSink {
 public:
  IniSink(toolkit::TIniFile& ini, const std::string& section) : ini_(ini), section_(section) {}
  void Text(const char* key, const std::string& value) override { ini_.WriteString(section_, key, value); }
  void Integer(const char* key, std::int32_t value) override { ini_.WriteInteger(section_, key, value); }

 private:
  toolkit::TIniFile& ini_;
  const std::string& section_;
};

class IniSource : public SettingsSource {
 public:
  IniSource(toolkit::TIniFile& ini, const std::string& section) : ini_(ini), section_(section) {}
  std::string Text(const char* key, const std::string& current) override {
    return ini_.ReadString(section_, key, current);
  }
  std::int32_t Integer(const char* key, std::int32_t current) override {
    return ini_.ReadInteger(section_, key, current);
  }

 private:
  toolkit::TIniFile& ini_;
  const std::string& section_;
};

// Has no section: the keys go to whatever key the registry has open, so OpenSettingsKey must have
// run before the first write.
class RegistrySink : public SettingsSink {
 public:
  explicit RegistrySink(toolkit::TRegistry& registry) : registry_(registry) {}
  void Text(const char* key, const std::string& value) override { registry_.WriteString(key, value); }
  void Integer(const char* key, std::int32_t value) override { registry_.WriteInteger(key, value); }

 private:
  toolkit::TRegistry& registry_;
};

// No defaults: a missing text reads empty, a missing integer raises.
class RegistrySource : public SettingsSource {
 public:
  explicit RegistrySource(toolkit::TRegistry& registry) : registry_(registry) {}
  std::string Text(const char* key, const std::string&) override { return registry_.ReadString(key); }
  // A raise here leaves ReadGroup midway, with the keys before this one already set on the port.
  std::int32_t Integer(const char* key, std::int32_t) override { return registry_.ReadInteger(key); }

 private:
  toolkit::TRegistry& registry_;
};

// Both directions walk this list, so a group missing from it would be neither stored nor loaded.
// sgLine must stay ahead of sgHandshake, because it sets the flow control preset that the
// handshake keys then refine.
constexpr TSettingsGroup kGroupOrder[] = {sgLine, sgCharHandling, sgParityCheck, sgBufferSizes, sgTimeouts, sgHandshake};

// Writes one group's keys as text or integers. The key names and the text forms must match those
// in ReadGroup, which parses what is written here.
void WriteGroup(const TCustomComPort& port, TSettingsGroup group, SettingsSink& out) {
  const TComFlowControl& flow = port.FlowControl();
  switch (group) {
    case sgLine:
      out.Text("Port", port.Port());
      out.Text("BaudRate", BaudRateText(port.BaudRate()));
      // Written for a custom rate only. A "CustomBaudRate" left in the store by an earlier save
      // does no harm: ReadGroup looks at it only when the rate is brCustom.
      if (port.BaudRate() == brCustom) out.Integer("CustomBaudRate", port.CustomBaudRate());
      out.Text("StopBits", StopBitsText(port.StopBits()));
      out.Text("DataBits", DataBitsText(port.DataBits()));
      out.Text("Parity", ParityText(port.Parity().Bits()));
      // Only the preset's name belongs to this group. The details behind fcCustom are in
      // sgHandshake, so they are kept only if that group is saved too.
      out.Text("FlowControl", FlowControlText(flow.FlowControl()));
      return;
    case sgCharHandling:
      out.Text("EventChar", CharText(port.EventChar()));
      out.Text("DiscardNull", YesNoText(port.DiscardNull()));
      return;
    case sgParityCheck:
      out.Text("Parity.Check", YesNoText(port.Parity().Check()));
      out.Text("Parity.Replace", YesNoText(port.Parity().Replace()));
      out.Text("Parity.ReplaceChar", CharText(port.Parity().ReplaceChar()));
      return;
    case sgBufferSizes:
      out.Integer("Buffer.OutputSize", port.Buffer().OutputSize());
      out.Integer("Buffer.InputSize", port.Buffer().InputSize());
      return;
    case sgTimeouts:
      out.Integer("Timeouts.ReadInterval", port.Timeouts().ReadInterval());
      out.Integer("Timeouts.ReadTotalConstant", port.Timeouts().ReadTotalConstant());
      out.Integer("Timeouts.ReadTotalMultiplier", port.Timeouts().ReadTotalMultiplier());
      out.Integer("Timeouts.WriteTotalConstant", port.Timeouts().WriteTotalConstant());
      out.Integer("Timeouts.WriteTotalMultiplier", port.Timeouts().WriteTotalMultiplier());
      return;
    case sgHandshake:
      out.Text("FlowControl.ControlRTS", RtsControlText(flow.ControlRTS()));
      out.Text("FlowControl.ControlDTR", DtrControlText(flow.ControlDTR()));
      out.Text("FlowControl.DSRSensitivity", YesNoText(flow.DSRSensitivity()));
      out.Text("FlowControl.OutCTSFlow", YesNoText(flow.OutCTSFlow()));
      out.Text("FlowControl.OutDSRFlow", YesNoText(flow.OutDSRFlow()));
      out.Text("FlowControl.TxContinueOnXoff", YesNoText(flow.TxContinueOnXoff()));
      out.Text("FlowControl.XonXoffIn", YesNoText(flow.XonXoffIn()));
      out.Text("FlowControl.XonXoffOut", YesNoText(flow.XonXoffOut()));
      out.Text("FlowControl.XoffChar", CharText(flow.XoffChar()));
      out.Text("FlowControl.XonChar", CharText(flow.XonChar()));
      return;
  }
}

// Each key is set through its setter before the next is read: "BaudRate"
// decides whether "CustomBaudRate" is read, and the "FlowControl" preset is
// in place before the handshake details adjust it.
void ReadGroup(TCustomComPort& port, TSettingsGroup group, SettingsSource& in) {
  // References into the port itself: each setter below changes the live port, and a later getter
  // already sees the change.
  TComFlowControl& flow = port.FlowControl();
  TComParity& parity = port.Parity();
  TComTimeouts& timeouts = port.Timeouts();
  switch (group) {
    case sgLine:
      port.SetPort(in.Text("Port", port.Port()));
      // The fallback is the current value in its text form, so a key missing from an INI file sets
      // the member the port already has: at br9600 the text of br9600 is parsed back to br9600.
      // This relies on each parser undoing its text function, here and in the groups below.
      port.SetBaudRate(ParseBaudRate(in.Text("BaudRate", BaudRateText(port.BaudRate()))));
      // Asks the port, not the text, so a missing "BaudRate" key counts as the port's current
      // rate. The fallback is a fixed 9600, unlike the other keys: a port at a custom 250000 whose
      // INI file lacks this key ends up at 9600.
      if (port.BaudRate() == brCustom) port.SetCustomBaudRate(in.Integer("CustomBaudRate", 9600));
      port.SetStopBits(ParseStopBits(in.Text("StopBits", StopBitsText(port.StopBits()))));
      port.SetDataBits(ParseDataBits(in.Text("DataBits", DataBitsText(port.DataBits()))));
      parity.SetBits(ParseParity(in.Text("Parity", ParityText(parity.Bits()))));
      flow.SetFlowControl(ParseFlowControl(in.Text("FlowControl", FlowControlText(flow.FlowControl()))));
      return;
    case sgCharHandling:
      port.SetEventChar(ParseCharText(in.Text("EventChar", CharText(port.EventChar()))));
      port.SetDiscardNull(ParseYesNo(in.Text("DiscardNull", YesNoText(port.DiscardNull()))));
      return;
    case sgParityCheck:
      parity.SetCheck(ParseYesNo(in.Text("Parity.Check", YesNoText(parity.Check()))));
      parity.SetReplace(ParseYesNo(in.Text("Parity.Replace", YesNoText(parity.Replace()))));
      parity.SetReplaceChar(ParseCharText(in.Text("Parity.ReplaceChar", CharText(parity.ReplaceChar()))));
      return;
    case sgBufferSizes:
      port.Buffer().SetOutputSize(in.Integer("Buffer.OutputSize", port.Buffer().OutputSize()));
      port.Buffer().SetInputSize(in.Integer("Buffer.InputSize", port.Buffer().InputSize()));
      return;
    case sgTimeouts:
      timeouts.SetReadInterval(in.Integer("Timeouts.ReadInterval", timeouts.ReadInterval()));
      timeouts.SetReadTotalConstant(in.Integer("Timeouts.ReadTotalConstant", timeouts.ReadTotalConstant()));
      timeouts.SetReadTotalMultiplier(in.Integer("Timeouts.ReadTotalMultiplier", timeouts.ReadTotalMultiplier()));
      timeouts.SetWriteTotalConstant(in.Integer("Timeouts.WriteTotalConstant", timeouts.WriteTotalConstant()));
      timeouts.SetWriteTotalMultiplier(
          in.Integer("Timeouts.WriteTotalMultiplier", timeouts.WriteTotalMultiplier()));
      return;
    case sgHandshake:
      // The fallbacks in this group are read now, after sgLine if that is loaded too. A detail
      // missing from an INI file thus keeps the value in force under the new preset, not the one
      // from before the load.
      flow.SetControlRTS(ParseRtsControl(in.Text("FlowControl.ControlRTS", RtsControlText(flow.ControlRTS()))));
      flow.SetControlDTR(ParseDtrControl(in.Text("FlowControl.ControlDTR", DtrControlText(flow.ControlDTR()))));
      flow.SetDSRSensitivity(
          ParseYesNo(in.Text("FlowControl.DSRSensitivity", YesNoText(flow.DSRSensitivity()))));
      flow.SetOutCTSFlow(ParseYesNo(in.Text("FlowControl.OutCTSFlow", YesNoText(flow.OutCTSFlow()))));
      flow.SetOutDSRFlow(ParseYesNo(in.Text("FlowControl.OutDSRFlow", YesNoText(flow.OutDSRFlow()))));
      flow.SetTxContinueOnXoff(
          ParseYesNo(in.Text("FlowControl.TxContinueOnXoff", YesNoText(flow.TxContinueOnXoff()))));
      flow.SetXonXoffIn(ParseYesNo(in.Text("FlowControl.XonXoffIn", YesNoText(flow.XonXoffIn()))));
      flow.SetXonXoffOut(ParseYesNo(in.Text("FlowControl.XonXoffOut", YesNoText(flow.XonXoffOut()))));
      flow.SetXoffChar(ParseCharText(in.Text("FlowControl.XoffChar", CharText(flow.XoffChar()))));
      flow.SetXonChar(ParseCharText(in.Text("FlowControl.XonChar", CharText(flow.XonChar()))));
      return;
  }
}

// A group outside SavedGroups is passed over, not erased: keys that an earlier save wrote for it
// stay in the store.
void WriteGroups(const TCustomComPort& port, SettingsSink& out) {
  for (TSettingsGroup group : kGroupOrder)
    if (port.SavedGroups().Contains(group)) WriteGroup(port, group, out);
}

// The port's own SavedGroups decides here as well, so keys of another group are ignored even if
// the store has them. A group that is wanted but was never stored keeps its values from an INI
// file, while its integers raise from the registry.
void ReadGroups(TCustomComPort& port, SettingsSource& in) {
  for (TSettingsGroup group : kGroupOrder)
    if (port.SavedGroups().Contains(group)) ReadGroup(port, group, in);
}

}  // namespace

// Splits the target at its first backslash into root and path, then adds the port's name as the
// last key. "HKEY_CURRENT_USER\Software\App" with the name "Port1" selects the current user's root
// and opens "Software\App\Port1".
void OpenSettingsKey(toolkit::TRegistry& Registry, const std::string& Target, const std::string& Name) {
  const size_t separator = Target.find('\\');
  // Without a backslash the registry keeps the root and the key it came with.
  if (separator == std::string::npos) return;
  // Folded to upper case, so "hkey_current_user" is recognised too. Any other root name leaves the
  // root key unchanged, and the path is opened under that.
  const std::string rootName = toolkit::UpperCase(Target.substr(0, separator));
  if (rootName == "HKEY_LOCAL_MACHINE") Registry.SetRootKey(toolkit::TRootKey::LocalMachine);
  else if (rootName == "HKEY_CURRENT_USER") Registry.SetRootKey(toolkit::TRootKey::CurrentUser);
  std::string path = Target.substr(separator + 1);
  // Without this the port's key would be opened right under the root key.
  if (path.empty()) throw std::invalid_argument("registry target names no key");
  // "Software\App" and "Software\App\" thus lead to the same key.
  if (path.back() != '\\') path += '\\';
  path += Name;
  Registry.OpenKey(path, true);
}

// Follows the XDG convention: only an absolute XDG_CONFIG_HOME counts, and an empty or relative
// one falls through to HOME. With HOME at "/home/me" the folder is
// "/home/me/.config/serialtester/registry".
std::string DefaultRegistryFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
    return std::string(config) + "/serialtester/registry";
  const char* home = std::getenv("HOME");
  // With no HOME the folder is relative to the working directory, so it moves with the place the
  // program is started from.
  return std::string(home != nullptr ? home : ".") + "/.config/serialtester/registry";
}

// The port's name is the section, so ports that share a file need different names, and a renamed
// port no longer finds what it stored. Called directly, this lets the store's own exceptions
// through; only SaveSettings turns them into EComPort.
void TCustomComPort::WriteIniSettings(toolkit::TIniFile& IniFile) {
  IniSink sink(IniFile, Name());
  WriteGroups(*this, sink);
}

// Expects the registry to be at the port's own key already; the port's name is not used here.
void TCustomComPort::WriteRegistrySettings(toolkit::TRegistry& Registry) {
  RegistrySink sink(Registry);
  WriteGroups(*this, sink);
}

// The setters take effect one after another. RestoreSettings brackets this call with
// BeginSettingsUpdate and EndSettingsUpdate; a direct caller gets no such bracket.
void TCustomComPort::ReadIniSettings(toolkit::TIniFile& IniFile) {
  IniSource source(IniFile, Name());
  ReadGroups(*this, source);
}

void TCustomComPort::ReadRegistrySettings(toolkit::TRegistry& Registry) {
  RegistrySource source(Registry);
  ReadGroups(*this, source);
}

// Every key is set in memory and the store's file replaced once at the end,
// so a save that fails on the way writes no key at all.
void TCustomComPort::SaveSettings(TSettingsStore Store, const std::string& Target) {
  try {
    // Any value but ssIniFile means the registry, here and in RestoreSettings.
    if (Store == ssIniFile) {
      toolkit::TIniFile ini(Target);
      ini.BeginUpdate();
      WriteIniSettings(ini);
      ini.EndUpdate();
    } else {
      toolkit::TRegistry registry(registryFolder_);
      // A target that names no key, such as "HKEY_CURRENT_USER\", raises here, before any value is
      // set, and reaches the caller as ecStoreSettings.
      OpenSettingsKey(registry, Target, Name());
      registry.BeginUpdate();
      WriteRegistrySettings(registry);
      registry.EndUpdate();
    }
  } catch (...) {
    // Whatever failed, the caller learns only that storing did.
    throw EComPort(ecStoreSettings);
  }
}

// The store's file is read once for all the keys.
void TCustomComPort::RestoreSettings(TSettingsStore Store, const std::string& Source) {
  try {
    // Outside the inner try, so EndSettingsUpdate is called only for an update that has really
    // begun.
    BeginSettingsUpdate();
    try {
      if (Store == ssIniFile) {
        toolkit::TIniFile ini(Source);
        ini.BeginUpdate();
        ReadIniSettings(ini);
        ini.EndUpdate();
      } else {
        toolkit::TRegistry registry(registryFolder_);
        OpenSettingsKey(registry, Source, Name());
        registry.BeginUpdate();
        ReadRegistrySettings(registry);
        registry.EndUpdate();
      }
    } catch (...) {
      // The update is closed on failure too, or the port would stay inside it. Nothing here puts
      // back the settings already read: a load that fails at "StopBits" has by then set the port
      // name and the baud rate.
      EndSettingsUpdate();
      throw;
    }
    // Placed after the inner try, so that an exception raised by this call does not end the update
    // a second time; the outer handler still reports it as ecLoadSettings.
    EndSettingsUpdate();
  } catch (...) {
    throw EComPort(ecLoadSettings);
  }
}

}  // namespace serial
