#include "bench_program.hpp"

#include <cstdlib>
#include <optional>

namespace varek::bench {
namespace {

// The helper reads the command from the environment as it starts a
// process; a setting of the bench's lasts only that long.
class scopedVariable {
 public:
  scopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* was = std::getenv(name)) previous_ = was;
    assign(value);
  }
  ~scopedVariable() { assign(previous_); }
  scopedVariable(const scopedVariable&) = delete;
  scopedVariable& operator=(const scopedVariable&) = delete;

 private:
  void assign(const std::optional<std::string>& value) {
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
  }

  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace

std::unique_ptr<e2e::pluginProcess> launch(const benchProgram& program, const std::string& port,
                                           const std::string& uuid, const std::string& event) {
  if (program.executable.empty()) return std::make_unique<e2e::pluginProcess>(port, uuid, event);
  // A native program of the bench's own: no emulator runs it.
  const scopedVariable executable("VAREK_E2E_PLUGIN", program.executable);
  const scopedVariable emulator("VAREK_E2E_EMULATOR", std::nullopt);
  return std::make_unique<e2e::pluginProcess>(port, uuid, event);
}

}  // namespace varek::bench
