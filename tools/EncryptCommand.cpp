// sondera-catalogue encrypt: any bytes into a catalogue file.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"

namespace {

// Operand 0 is INPUT and operand 1 is OUTPUT, in the synopsis's order. The cipher is built before
// INPUT is read, so the passphrase setting is looked up even when the read then fails.
int run(const TArguments& args)
{
    const TTripleDes cipher = args.Cipher();
    WriteCatalogueFile(args.Operand(1), ReadWholeFile(args.Operand(0)), cipher);
    return 0;
}

} // namespace

TCommand EncryptCommand()
{
    return {.Name = "encrypt",
            .Synopsis = "[--passphrase TEXT] INPUT OUTPUT",
            .Help = "Encrypt the bytes of INPUT into the catalogue file OUTPUT.\n"
                    "OUTPUT is replaced only once it has been written in full.",
            .Options = {"--passphrase"},
            .Operands = {QStringLiteral("INPUT"), QStringLiteral("OUTPUT")},
            .Run = run};
}
