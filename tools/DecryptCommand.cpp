// sondera-catalogue decrypt: a catalogue file's document, byte for byte.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"

namespace {

// Operand 0 is FILE, the parser having checked that there is exactly one. The document goes to
// standard output as it is, and a failed write throws TFailure.
int run(const TArguments& args)
{
    WriteStdout(DecryptCatalogueFile(args.Operand(0), args.Cipher()));
    return 0;
}

} // namespace

TCommand DecryptCommand()
{
    return {.Name = "decrypt",
            .Synopsis = "[--passphrase TEXT] FILE",
            .Help = "Write the decrypted document of FILE to standard output,\n"
                    "byte for byte.",
            .Options = {"--passphrase"},
            .Operands = {QStringLiteral("FILE")},
            .Run = run};
}
