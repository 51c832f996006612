#pragma once
// Definition files as an operator makes and reads them: keys written as text
// ("filename,X01,12,unique"), and the file read or written through DOS. The system itself only
// reads definitions; the definition-maker command writes them.
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/dos_io.h"
#include "index/index_format.h"

namespace mv {

// NAME,EXT,LENGTH[,unique]: the key's card field, its index file's three-character extension,
// the key length (1-80). False, with a reason, for anything else.
bool ParseKeyText(std::string_view text, KeyDefinition& out, std::string& error);
// The same form back.
std::string DescribeKey(const KeyDefinition& key);

// Creates or replaces the file. A DOS error code, 0 when every byte is written.
uint16_t WriteDefinitionFile(DosIo& dos, std::string_view path, const IndexDefinition& definition);
// kDosDone with `status` telling whether the bytes make a definition; else the DOS error.
uint16_t ReadDefinitionFile(DosIo& dos, std::string_view path, IndexDefinition& definition, DefinitionStatus& status);

}  // namespace mv
