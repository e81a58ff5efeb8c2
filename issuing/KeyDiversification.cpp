#include "issuing/KeyDiversification.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <memory>

using kavrel::card::Key;
using kavrel::card::KeySize;

namespace kavrel::issuing {

namespace {

constexpr int AesBlock = 16;
constexpr int PaddedSize = 2 * AesBlock;

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// AES-128 over whole blocks without padding: ECB, or CBC from a zero IV.
QByteArray aes(const MasterKey &master, const EVP_CIPHER *cipher, bool encrypt, const QByteArray &in)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    const QByteArray key = master.bytes();
    const unsigned char iv[AesBlock] = {};
    QByteArray out(in.size(), '\0');
    int written = 0;
    if (context && EVP_CipherInit_ex(context.get(), cipher, nullptr, bytesOf(key), iv, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1)
        EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(out.data()), &written, bytesOf(in),
                         int(in.size()));
    return out;
}

// OpenSSL's CMAC under the master key.
QByteArray cmac(const MasterKey &master, const QByteArray &message)
{
    const std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr), EVP_MAC_free);
    const std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr,
                                                                            EVP_MAC_CTX_free);
    char cipherName[] = "AES-128-CBC";
    const OSSL_PARAM params[]
        = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipherName, 0), OSSL_PARAM_construct_end()};
    const QByteArray key = master.bytes();
    QByteArray out(AesBlock, '\0');
    size_t written = 0;
    if (context && EVP_MAC_init(context.get(), bytesOf(key), size_t(key.size()), params) == 1
        && EVP_MAC_update(context.get(), bytesOf(message), size_t(message.size())) == 1)
        EVP_MAC_final(context.get(), reinterpret_cast<unsigned char *>(out.data()), &written, size_t(out.size()));
    return out;
}

QByteArray xored(QByteArray a, const QByteArray &b)
{
    for (int i = 0; i < a.size(); ++i)
        a[i] = char(a[i] ^ b[i]);
    return a;
}

QByteArray paddingBlock()
{
    QByteArray block(AesBlock, '\0');
    block[0] = char(0x80);
    return block;
}

// CMAC's second subkey, from OpenSSL rather than by hand: the CMAC of the
// empty message is the encryption of 0x80 00 ... xor K2.
QByteArray secondSubkey(const MasterKey &master)
{
    return xored(aes(master, EVP_aes_128_ecb(), false, cmac(master, {})), paddingBlock());
}

} // namespace

QByteArray DiversifyAes128(const MasterKey &master, const QByteArray &m)
{
    QByteArray d = QByteArray(1, '\x01') + m + char(0x80);
    d += QByteArray(PaddedSize - d.size(), '\0');
    // The CMAC's chain over the two blocks, the last one xored with K2.
    const QByteArray last = xored(d.mid(AesBlock), secondSubkey(master));
    return aes(master, EVP_aes_128_cbc(), true, d.left(AesBlock) + last).mid(AesBlock);
}

Key DiversifiedKey(const MasterKey &master, const QByteArray &uid, int sector, KeyType type, const QByteArray &system)
{
    const QByteArray m = uid + char(sector) + char(type == KeyType::A ? 0x60 : 0x61) + system;
    const QByteArray diversified = DiversifyAes128(master, m);
    std::array<char, KeySize> key{};
    std::copy_n(diversified.cbegin(), std::min<qsizetype>(KeySize, diversified.size()), key.begin());
    return Key(key);
}

} // namespace kavrel::issuing
