// One pattern of a file-format record (a stamp) and the masked rule it is made of.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>
#include <vector>

// The only rule type the program makes: pattern and mask bytes compared from the sector start.
#define SIGRULE_MASKED 0x10000

// Bytes of the pattern-and-mask buffer a rule is made from: 512 pattern bytes, then 512 mask bytes.
#define SIGRULE_SECTOR_BYTES 512
#define SIGRULE_BUFFER_BYTES 1024

// Data length of a rule of this type and compare length (a masked rule of length 0 keeps all 1,024).
uint32_t GetRuleDataLength(uint32_t type, uint32_t length);

// One masked rule: a sector matches when every position below Length (and below 512) whose mask
// byte is not 0 holds the pattern byte. The editor changes Length and the pattern and mask bytes
// in place; it then calls CSignature::StampsChanged so the scan's lookup tables follow.
class CSignatureRule
{
public:
    uint32_t Type;     // SIGRULE_MASKED
    uint32_t Size;     // 32 + data length
    int32_t Offset;    // sector position where the compare starts
    uint16_t Repeat;
    uint16_t Length;   // bytes compared, counted from Offset

    CSignatureRule();
    ~CSignatureRule();
    CSignatureRule(const CSignatureRule&) = delete;
    CSignatureRule& operator=(const CSignatureRule&) = delete;

    // Replaces the rule's data with a copy of the 1,024-byte buffer (pattern, then mask). Returns
    // the rule, or null when no memory is left (the rule then has no data and never holds).
    CSignatureRule* Create(uint32_t type, const uint8_t* buffer, int32_t offset, uint32_t length,
                           uint16_t repeat);

    uint8_t* GetData() { return m_data; }
    uint8_t* GetMask() { return m_data ? m_data + SIGRULE_SECTOR_BYTES : nullptr; }
    const uint8_t* GetData() const { return m_data; }
    const uint8_t* GetMask() const { return m_data ? m_data + SIGRULE_SECTOR_BYTES : nullptr; }
    bool HasData() const { return m_data != nullptr; }

    // The rule's test on a sector of which `available` bytes can be read. Positions before the
    // sector or past `available` count as not matching, so no read leaves the caller's buffer.
    int Matches(const uint8_t* sector, size_t available) const;

private:
    uint8_t* m_data;   // data length + 1,024 bytes, zero-filled: pattern 0..511, mask 0..511
};

// One pattern: matches a sector when all its rules hold (a stamp without rules matches every sector).
class CSignatureStamp
{
public:
    CSignatureStamp();
    ~CSignatureStamp();
    CSignatureStamp(const CSignatureStamp&) = delete;
    CSignatureStamp& operator=(const CSignatureStamp&) = delete;

    CSignatureRule* AddRule(uint32_t type, const uint8_t* buffer, int32_t offset, uint32_t length,
                            uint16_t repeat);
    // Takes ownership of the rule.
    void AppendRule(CSignatureRule* rule);

    size_t RuleCount() const { return Rules.size(); }
    CSignatureRule* GetRule(size_t index) const { return index < Rules.size() ? Rules[index] : nullptr; }
    // The rule count and total size (20 plus the rule sizes) kept beside the list.
    uint32_t HeaderCount() const { return m_count; }
    uint32_t HeaderSize() const { return m_size; }

    int Matches(const uint8_t* sector, size_t available) const;

    std::vector<CSignatureRule*> Rules;

private:
    uint32_t m_count;
    uint32_t m_size;
};
