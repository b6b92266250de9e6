#pragma once
// Scripts for the movie writer.
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swf {

// Codes of the actions that carry fields (a length and bytes after the code),
// as far as the programs write or look into them.
namespace actions {
enum : uint8_t {
    GotoFrame = 0x81,
    GetUrl = 0x83,
    ConstantPool = 0x88,
    SetTarget = 0x8B,
    GotoLabel = 0x8C,
    DefineFunction2 = 0x8E,
    Try = 0x8F,
    With = 0x94,
    Push = 0x96,
    Jump = 0x99,
    DefineFunction = 0x9B,
    If = 0x9D,
};
} // namespace actions

// ActionScript 1/2 byte code for one DoAction tag. Branch targets are labels
// bound later; offsets are resolved when the bytes are taken.
class ActionBuilder {
public:
    struct Label {
        int index = -1;
    };

    ActionBuilder& push(std::string_view text);
    ActionBuilder& push(int32_t value);
    ActionBuilder& pushBool(bool value);
    ActionBuilder& pushUndefined();
    ActionBuilder& pushNull();

    ActionBuilder& getVariable() { return op(0x1C); }
    ActionBuilder& setVariable() { return op(0x1D); }
    ActionBuilder& getMember() { return op(0x4E); }
    ActionBuilder& setMember() { return op(0x4F); }
    ActionBuilder& trace() { return op(0x26); }
    ActionBuilder& stringAdd() { return op(0x21); }
    ActionBuilder& stringEquals() { return op(0x13); }
    ActionBuilder& logicalNot() { return op(0x12); }
    ActionBuilder& pop() { return op(0x17); }
    ActionBuilder& callFunction() { return op(0x3D); }
    ActionBuilder& callMethod() { return op(0x52); }
    ActionBuilder& newObject() { return op(0x40); }
    ActionBuilder& play() { return op(0x06); }
    ActionBuilder& stop() { return op(0x07); }
    ActionBuilder& stopSounds() { return op(0x09); }
    ActionBuilder& gotoFrame(uint16_t frameIndex); // 0-based
    // function name(params) { body }; an empty name leaves the function on
    // the stack. `body` must not branch outside itself.
    ActionBuilder& function(std::string_view name, const std::vector<std::string>& params,
                            const ActionBuilder& body);

    // Convenience: name = <value already pushed> needs the name below it, so
    // this pushes the name, runs `pushValue`, then sets.
    template <typename F>
        requires std::invocable<F, ActionBuilder&>
    ActionBuilder& assign(std::string_view name, F pushValue)
    {
        push(name);
        pushValue(*this);
        return setVariable();
    }
    ActionBuilder& assign(std::string_view name, std::string_view text)
    {
        push(name).push(text);
        return setVariable();
    }
    ActionBuilder& pushVariable(std::string_view name) { return push(name).getVariable(); }
    // object.method(args...) with the arguments already pushed, last first;
    // the result is left on the stack.
    ActionBuilder& callMethodOn(std::string_view objectVariable, std::string_view method, int argCount);

    Label newLabel();
    ActionBuilder& bind(Label label);
    ActionBuilder& jump(Label label);
    ActionBuilder& ifTrue(Label label); // pops a condition

    ActionBuilder& op(uint8_t code);
    ActionBuilder& op(uint8_t code, std::span<const uint8_t> payload);

    // The action records and the terminating 0 byte.
    std::vector<uint8_t> bytes() const;

private:
    std::vector<uint8_t> m_code;
    std::vector<int> m_labels; // byte position per label, -1 = unbound
    std::vector<std::pair<size_t, int>> m_branches; // offset field position, label
};

} // namespace swf
