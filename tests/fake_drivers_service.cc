// A stand-in for the driver manager service on a private bus. It owns the service's name, serves
// SetEnabled, ListDrivers and ListBindings at the service's path, and answers each call as the
// file named after the member in its config directory says:
//   string            the rest of the file (after the first line) as one string
//   bool true|false   one boolean
//   uint32 N          one unsigned 32-bit integer (a reply of the wrong signature)
//   error NAME        an error reply; the rest of the file is its message
//   error-bare NAME   an error reply without a message
//   exit              leave the bus without answering
//   kill-bus PID      kill the bus (the dbus-daemon with that process id, above 0) without
//                     answering
// Every call is appended to the file "calls" as one line: the member and its arguments.
// Usage: fake_drivers_service BUS_ADDRESS CONFIG_DIR; prints "ready" once the name is owned.
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string config_dir;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string content(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

void record(const std::string& line) {
  std::ofstream out(config_dir + "/calls", std::ios::app | std::ios::binary);
  out << line << '\n';
}

int answer(sd_bus_message* call, const std::string& member) {
  const std::string config = slurp(config_dir + "/" + member);
  const std::size_t eol = config.find('\n');
  const std::string action = config.substr(0, eol);
  const std::string rest = eol == std::string::npos ? "" : config.substr(eol + 1);
  sd_bus* bus = sd_bus_message_get_bus(call);
  if (action == "exit") {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (action.rfind("kill-bus ", 0) == 0) {
    // Only one process: 0 or a negative number would name a whole group, -1 every process.
    const long pid = std::strtol(action.c_str() + 9, nullptr, 10);
    if (pid <= 0) {
      return sd_bus_reply_method_errorf(call, "org.example.Fake.NotConfigured",
                                        "no process to kill in \"%s\"", action.c_str());
    }
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    return 0;
  }
  if (action.rfind("error-bare ", 0) == 0) {
    const std::string name = action.substr(11);
    sd_bus_error e = {name.c_str(), nullptr, 0};
    return sd_bus_reply_method_error(call, &e);
  }
  if (action.rfind("error ", 0) == 0) {
    const std::string name = action.substr(6);
    sd_bus_error e = {name.c_str(), rest.c_str(), 0};
    return sd_bus_reply_method_error(call, &e);
  }
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r < 0) return r;
  if (action == "string") {
    r = sd_bus_message_append_basic(reply, 's', rest.c_str());
  } else if (action == "bool true" || action == "bool false") {
    const int value = action == "bool true";
    r = sd_bus_message_append_basic(reply, 'b', &value);
  } else if (action.rfind("uint32 ", 0) == 0) {
    const uint32_t value = static_cast<uint32_t>(std::strtoul(action.c_str() + 7, nullptr, 10));
    r = sd_bus_message_append_basic(reply, 'u', &value);
  } else {
    sd_bus_message_unref(reply);
    return sd_bus_reply_method_errorf(call, "org.example.Fake.NotConfigured", "no reply for %s",
                                      member.c_str());
  }
  if (r >= 0) r = sd_bus_send(bus, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int on_call(sd_bus_message* call, void*, sd_bus_error*) {
  const char* member = sd_bus_message_get_member(call);
  const char* interface = sd_bus_message_get_interface(call);
  if (member == nullptr || interface == nullptr || std::string(interface) != "vuz.ezuruv.Ozedezu") {
    return 0;
  }
  const std::string m = member;
  if (m == "SetEnabled") {
    const char* name = nullptr;
    int enabled = 0;
    if (sd_bus_message_read(call, "sb", &name, &enabled) < 0) {
      record("SetEnabled with a bad body");
      return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "bad body");
    }
    record("SetEnabled " + std::string(name) + " " + (enabled ? "true" : "false"));
  } else if (m == "ListDrivers" || m == "ListBindings") {
    const char* signature = sd_bus_message_get_signature(call, 1);
    record(m + (signature != nullptr && *signature ? " with a body" : ""));
  } else {
    return 0;
  }
  answer(call, m);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fake_drivers_service BUS_ADDRESS CONFIG_DIR\n");
    return 2;
  }
  config_dir = argv[2];
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    std::fprintf(stderr, "fake_drivers_service: cannot connect to %s\n", argv[1]);
    return 1;
  }
  if (sd_bus_add_object(bus, nullptr, "/org/zarnos/Drivers", on_call, nullptr) < 0 ||
      sd_bus_request_name(bus, "vuz.ezuruv.Ozedezu", 0) < 0) {
    std::fprintf(stderr, "fake_drivers_service: cannot serve the name\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 0;  // the bus went away
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) return 0;
  }
}
