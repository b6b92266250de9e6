/*
 * Builds ActionScript byte code as a flat byte vector. Each action is a code byte, optionally
 * followed by a 16-bit little-endian length and its payload. Push helpers write a type byte, then
 * the value. Jumps and ifs write a zero offset and record where it sits, and bytes() patches those
 * offsets from the bound labels in a copy and appends the terminating 0. Every label used by a
 * branch must be bound before bytes() is called. A body passed to function() has its own bytes()
 * taken then, so its labels must already be bound.
 */
#include "swf/action_builder.h"

#include "platform/error.h"
#include "swf/bit_writer.h"

#include <limits>

namespace swf {


ActionBuilder& ActionBuilder::op(uint8_t code)
{
    m_code.push_back(code);
    return *this;
}

ActionBuilder& ActionBuilder::op(uint8_t code, std::span<const uint8_t> payload)
{
    // The length field has 16 bits, so 0xFFFF is the longest payload it can state.
    if (payload.size() > 0xFFFF)
        throw zandrel::Error("script action too long for a movie");
    m_code.push_back(code);
    m_code.push_back(uint8_t(payload.size()));
    m_code.push_back(uint8_t(payload.size() >> 8));
    m_code.insert(m_code.end(), payload.begin(), payload.end());
    return *this;
}

ActionBuilder& ActionBuilder::push(std::string_view text)
{
    // A Push payload is a type byte followed by the value, which the BitWriter encodes.
    BitWriter p;
    p.writeU8(0);
    p.writeString(text);
    return op(actions::Push, p.bytes());
}

ActionBuilder& ActionBuilder::push(int32_t value)
{
    BitWriter p;
    p.writeU8(7);
    p.writeU32(uint32_t(value));
    return op(actions::Push, p.bytes());
}

ActionBuilder& ActionBuilder::pushBool(bool value)
{
    const uint8_t p[] = {5, uint8_t(value ? 1 : 0)};
    return op(actions::Push, p);
}

ActionBuilder& ActionBuilder::pushUndefined()
{
    const uint8_t p[] = {3};
    return op(actions::Push, p);
}

ActionBuilder& ActionBuilder::pushNull()
{
    const uint8_t p[] = {2};
    return op(actions::Push, p);
}

ActionBuilder& ActionBuilder::function(std::string_view name, const std::vector<std::string>& params,
                                       const ActionBuilder& body)
{
    std::vector<uint8_t> code = body.bytes();
    code.pop_back(); // the end byte belongs to the whole script, not the body
    if (code.size() > 0xFFFF || params.size() > 0xFFFF)
        throw zandrel::Error("script function too long for a movie");
    BitWriter p;
    p.writeString(name);
    p.writeU16(uint16_t(params.size()));
    for (const std::string& param : params)
        p.writeString(param);
    p.writeU16(uint16_t(code.size()));
    // The record's length covers only the name, the parameters and the code size; the body bytes
    // follow it as separate actions.
    op(actions::DefineFunction, p.bytes());
    m_code.insert(m_code.end(), code.begin(), code.end());
    return *this;
}

ActionBuilder& ActionBuilder::gotoFrame(uint16_t frameIndex)
{
    const uint8_t p[] = {uint8_t(frameIndex), uint8_t(frameIndex >> 8)};
    return op(actions::GotoFrame, p);
}

ActionBuilder& ActionBuilder::callMethodOn(std::string_view objectVariable, std::string_view method, int argCount)
{
    // These go on after the caller's arguments: the count, then the object's value, with the
    // method name on top.
    push(argCount);
    pushVariable(objectVariable);
    push(method);
    return callMethod();
}

ActionBuilder::Label ActionBuilder::newLabel()
{
    m_labels.push_back(-1);
    return Label{int(m_labels.size()) - 1};
}

ActionBuilder& ActionBuilder::bind(Label label)
{
    // An index this builder never handed out throws std::out_of_range. Binding a label again keeps
    // the last position.
    m_labels.at(size_t(label.index)) = int(m_code.size());
    return *this;
}

ActionBuilder& ActionBuilder::jump(Label label)
{
    const uint8_t p[] = {0, 0};
    op(actions::Jump, p);
    // The placeholder offset is the last 2 bytes just written.
    m_branches.emplace_back(m_code.size() - 2, label.index);
    return *this;
}

ActionBuilder& ActionBuilder::ifTrue(Label label)
{
    const uint8_t p[] = {0, 0};
    op(actions::If, p);
    m_branches.emplace_back(m_code.size() - 2, label.index);
    return *this;
}

std::vector<uint8_t> ActionBuilder::bytes() const
{
    // Patching a copy keeps bytes() const and repeatable.
    std::vector<uint8_t> code = m_code;
    for (const auto& [pos, label] : m_branches) {
        const int target = m_labels.at(size_t(label));
        if (target < 0)
            throw zandrel::Error("script branch to a label that was never placed");
        // Offsets count from the end of the branch record.
        const int offset = target - int(pos + 2);
        if (offset < std::numeric_limits<int16_t>::min() || offset > std::numeric_limits<int16_t>::max())
            throw zandrel::Error("script branch too far for a movie");
        // Stored as two's complement, low byte first. Field at 10, target 0: offset 0 − 12 = −12,
        // giving bytes F4 FF.
        code[pos] = uint8_t(uint16_t(offset));
        code[pos + 1] = uint8_t(uint16_t(offset) >> 8);
    }
    code.push_back(0);
    return code;
}

} // namespace swf
