// One pattern of a file-format record (a stamp) and the masked rule it is made of.
#include "engine/scan/CSignatureStamp.h"

#include <new>
#include <string.h>

namespace
{
// The header of a rule record: type, size, offset, repeat, length and 16 reserved bytes.
const uint32_t kRuleHeaderBytes = 32;
// The header kept beside a stamp's rule list.
const uint32_t kStampHeaderBytes = 20;
}

uint32_t GetRuleDataLength(uint32_t type, uint32_t length)
{
    if (type == SIGRULE_MASKED)
        return length ? length : SIGRULE_BUFFER_BYTES;
    return length;
}

CSignatureRule::CSignatureRule() : Type(0), Size(0), Offset(0), Repeat(0), Length(0), m_data(nullptr)
{
}

CSignatureRule::~CSignatureRule()
{
    delete[] m_data;
}

CSignatureRule* CSignatureRule::Create(uint32_t type, const uint8_t* buffer, int32_t offset,
                                       uint32_t length, uint16_t repeat)
{
    delete[] m_data;
    m_data = nullptr;
    uint32_t dataLength = GetRuleDataLength(type, length);
    // The compare count is a 16-bit field; a longer one could not be stored anyway.
    if (dataLength > 0xFFFF)
        dataLength = 0xFFFF;
    // Room for the data and 1,024 more bytes, so the pattern and mask arrays are always whole.
    m_data = new (std::nothrow) uint8_t[(size_t)dataLength + SIGRULE_BUFFER_BYTES]();
    if (!m_data)
        return nullptr;
    if (buffer)
        memcpy(m_data, buffer, SIGRULE_BUFFER_BYTES);
    Type = type;
    Offset = offset;
    Repeat = repeat;
    Length = (uint16_t)dataLength;
    Size = kRuleHeaderBytes + dataLength;
    return this;
}

int CSignatureRule::Matches(const uint8_t* sector, size_t available) const
{
    // Only the masked rule is defined; any other type never holds, so it cannot fire everywhere.
    if (Type != SIGRULE_MASKED || !m_data || !sector)
        return 0;
    const uint8_t* pattern = m_data;
    const uint8_t* mask = m_data + SIGRULE_SECTOR_BYTES;
    uint32_t count = Length < SIGRULE_SECTOR_BYTES ? Length : SIGRULE_SECTOR_BYTES;
    for (uint32_t l = 0; l < count; ++l)
    {
        if (!mask[l])
            continue;
        int64_t position = (int64_t)Offset + l;
        // A byte the caller cannot give us is a byte that does not match.
        if (position < 0 || (uint64_t)position >= (uint64_t)available)
            return 0;
        if (sector[(size_t)position] != pattern[l])
            return 0;
    }
    return 1;
}

CSignatureStamp::CSignatureStamp() : m_count(0), m_size(kStampHeaderBytes)
{
}

CSignatureStamp::~CSignatureStamp()
{
    for (CSignatureRule* rule : Rules)
        delete rule;
}

CSignatureRule* CSignatureStamp::AddRule(uint32_t type, const uint8_t* buffer, int32_t offset,
                                         uint32_t length, uint16_t repeat)
{
    CSignatureRule* rule = new (std::nothrow) CSignatureRule();
    if (!rule)
        return nullptr;
    // A rule whose data could not be had is still appended: it never holds, as a broken rule must not.
    rule->Create(type, buffer, offset, length, repeat);
    AppendRule(rule);
    return rule;
}

void CSignatureStamp::AppendRule(CSignatureRule* rule)
{
    if (!rule)
        return;
    Rules.push_back(rule);
    ++m_count;
    m_size += rule->Size;
}

int CSignatureStamp::Matches(const uint8_t* sector, size_t available) const
{
    for (const CSignatureRule* rule : Rules)
    {
        if (!rule->Matches(sector, available))
            return 0;
    }
    return 1;
}
