/*
 * Holds the capability trie and the key strings, and precomputes lookup tables from the trie at
 * construction, so the recogniser can step with one index per byte. buildSteps() turns each node's
 * sibling list into a 256-entry character table plus a parameter entry, and marks the bytes that
 * can start nothing at the root. buildQuickSteps() then derives the fast-path table, which steps
 * only where no capability has to be remembered and no byte recorded.
 */
#include "termcap_table.h"

#include "capability_names.h"

#include <algorithm>

namespace terminal {

TermcapTable::TermcapTable() {
    // Every virtual key starts unmapped.
    keyMap_.fill(-1);
    buildSteps();
}

void TermcapTable::buildSteps() {
    const size_t count = nodes_.size();
    characterStep_.assign(count, {});
    parameterStep_.assign(count, NoNode);
    for (size_t head = 0; head < count; ++head) {
        auto& step = characterStep_[head];
        step.fill(NoNode);
        // Each node is treated as the head of the sibling list that starts at it. The first
        // sibling to claim a byte wins, and an any-character sibling claims every byte not claimed
        // before it, so later siblings cannot take those bytes.
        for (uint8_t n = static_cast<uint8_t>(head); n != NoNode; n = nodes_[n].sibling) {
            const TrieNode& node = nodes_[n];
            if (node.kind == NodeKind::Parameter) {
                if (parameterStep_[head] == NoNode)
                    parameterStep_[head] = n;
            } else if (node.kind == NodeKind::AnyCharacter) {
                for (auto& s : step) {
                    if (s == NoNode)
                        s = n;
                }
            } else if (step[node.character] == NoNode) {
                step[node.character] = n;
            }
        }
    }
    for (int b = 0; b < 256; ++b) {
        const bool digit = b >= '0' && b <= '9';
        // A byte is plain at the root when no root sibling accepts it and, for a digit, no
        // parameter can start there.
        plainAtRoot_[b] = stepCharacter(root(), static_cast<uint8_t>(b)) == NoNode &&
                          !(digit && stepParameter(root()) != NoNode);
    }
    buildQuickSteps();
}

void TermcapTable::buildQuickSteps() {
    const size_t count = nodes_.size();
    quickStep_.assign(count, {});
    quickAfterParameter_.assign(count, NoNode);
    for (size_t head = 0; head < count; ++head) {
        const uint8_t parameter = parameterStep_[head];
        // A parameter that itself ends a capability must go through process() to be remembered, so
        // it gets no fast step.
        if (parameter != NoNode && nodes_[parameter].capability < 0)
            quickAfterParameter_[head] = nodes_[parameter].child;
        for (int b = 0; b < 256; ++b) {
            uint8_t& quick = quickStep_[head][b];
            quick = NoNode;
            // A digit is a parameter first wherever one may stand.
            if (b >= '0' && b <= '9' && parameter != NoNode) {
                if (quickAfterParameter_[head] != NoNode)
                    quick = QuickParameter;
                continue;
            }
            const uint8_t n = characterStep_[head][b];
            // Any-character nodes need their byte recorded, so they are left to process().
            if (n == NoNode || nodes_[n].kind == NodeKind::AnyCharacter)
                continue;
            const TrieNode& node = nodes_[n];
            // Only a leaf with a capability ends a fast walk and only an inner node without one
            // continues it; every other case gives NoNode, so process() decides.
            if (node.child == NoNode && node.capability >= 0)
                quick = static_cast<uint8_t>(QuickEnd + n);
            else if (node.child != NoNode && node.capability < 0)
                quick = node.child;
        }
    }
}

std::string_view TermcapTable::keyString(int keyIndex) const {
    // A length of 255 marks a key with no string; the view points into pool_ and is valid as long
    // as the table is.
    if (keyIndex < 0 || keyIndex >= KeyCount || keys_[keyIndex].length == 255)
        return {};
    const KeyEntry& k = keys_[keyIndex];
    return {reinterpret_cast<const char*>(pool_.data()) + k.offset, k.length};
}

// Returns 1 with the mapped string; otherwise returns 0 with the virtual key itself converted to a
// single char.
int TermcapTable::GetKeyString(int virtualKey, std::string& out) const {
    const int key = virtualKey >= 0 && virtualKey < 256 ? keyMap_[virtualKey] : -1;
    if (key >= 0 && keys_[key].length != 255) {
        out.assign(keyString(key));
        return 1;
    }
    out.assign(1, static_cast<char>(virtualKey));
    return 0;
}

int TermcapTable::IsCharacterKey(int virtualKey) {
    return std::find(CharacterPathKeys.begin(), CharacterPathKeys.end(), virtualKey) !=
                   CharacterPathKeys.end()
               ? 1
               : 0;
}

} // namespace terminal
