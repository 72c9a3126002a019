/*
 * Builds throw-away certificates by running the openssl command line inside the object's temporary
 * folder. generate() writes one shared configuration, then makes two self-signed CAs and four
 * server certificates in turn, each step a separate openssl run through openssl(), which keeps the
 * message of the first failure in m_error. The CAs must come first: each server is signed by
 * `openssl ca`, whose signer section reads the CA's key, certificate, serial and index from files
 * that makeCa created. Every path is relative, so each run uses the folder as its working
 * directory.
 */
#include "tls/test_pki.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace postern::test {

namespace {

// Applies to both waiting for openssl to start and waiting for it to finish, so one step can take
// up to twice this.
constexpr int kOpensslTimeoutMs = 60000;

// One configuration for every step: the extensions of each kind of certificate, and the two signing CAs
// (signer_main for ca.pem, signer_other for other-ca.pem), each with the serial, database and folder of copies
// that `openssl ca` keeps.
constexpr const char* kConfig = R"(
[req]
distinguished_name = dn
prompt = no

[dn]
CN = unused

[ca_cert]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[server_local]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = IP:127.0.0.1, DNS:localhost

[server_other]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:other.example

[policy]
commonName = supplied

[signer_main]
database = ca.index
serial = ca.serial
new_certs_dir = ca.issued
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = policy
unique_subject = no

[signer_other]
database = other-ca.index
serial = other-ca.serial
new_certs_dir = other-ca.issued
certificate = other-ca.pem
private_key = other-ca.key
default_md = sha256
policy = policy
unique_subject = no
)";

// True only when every byte was written; for an empty array, open succeeds and write returns 0,
// which equals size 0, so an empty file is created and the call reports success.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// Merged channels put openssl's error output into readAll(), so the failure message carries what
// openssl printed; a start timeout, a crash or a non-zero exit code all count as failure.
bool TestPki::openssl(const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(kOpensslTimeoutMs)) {
        m_error = QStringLiteral("openssl did not start: ") + process.errorString();
        return false;
    }
    // Gives openssl end of input at once, so a command that reads standard input ends instead of
    // waiting until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kOpensslTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(" failed: ") +
                  QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// name must match the signer section's file names in kConfig: "ca" gives ca.index, ca.serial and
// ca.issued as signer_main expects. mkdir fails when the folder exists, so each name can be made
// only once per object.
bool TestPki::makeCa(const QString& name, const QString& commonName) {
    if (!writeFile(path(QString(name + u".index")), {}) || !writeFile(path(QString(name + u".serial")), "1000\n") ||
        !QDir(m_dir.path()).mkdir(name + u".issued")) {
        m_error = QStringLiteral("cannot write the files of ") + name;
        return false;
    }
    // The key, then a self-signed certificate with the ca_cert extensions; -subj replaces the
    // config's placeholder subject.
    return openssl({u"genpkey"_s, u"-algorithm"_s, u"EC"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s,
                    u"-out"_s, name + u".key"}) &&
           openssl({u"req"_s, u"-config"_s, u"openssl.cnf"_s, u"-x509"_s, u"-new"_s, u"-key"_s,
                    name + u".key", u"-subj"_s, u"/CN=" + commonName, u"-days"_s, u"30"_s, u"-extensions"_s,
                    u"ca_cert"_s, u"-out"_s, name + u".pem"});
}

// signer and extensions name sections of kConfig, and the signer's CA must already exist; validity
// is appended as the last arguments of `openssl ca`, which -batch runs without asking to confirm.
bool TestPki::makeServer(const QString& name, const QString& signer, const QString& extensions,
                         const QStringList& validity) {
    return openssl({u"genpkey"_s, u"-algorithm"_s, u"EC"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s,
                    u"-out"_s, name + u".key"}) &&
           openssl({u"req"_s, u"-config"_s, u"openssl.cnf"_s, u"-new"_s, u"-key"_s, name + u".key",
                    u"-subj"_s, u"/CN=postern test " + name, u"-out"_s, name + u".csr"}) &&
           openssl(QStringList{u"ca"_s, u"-batch"_s, u"-notext"_s, u"-config"_s, u"openssl.cnf"_s,
                               u"-name"_s, signer, u"-extensions"_s, extensions, u"-in"_s, name + u".csr",
                               u"-out"_s, name + u".pem"} +
                   validity);
}

bool TestPki::generate() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Written first because every req and ca step reads openssl.cnf from the working folder.
    if (!writeFile(path(u"openssl.cnf"), kConfig)) {
        m_error = QStringLiteral("cannot write openssl.cnf");
        return false;
    }
    const QStringList now{u"-days"_s, u"30"_s};
    // A fixed start and end in the past, which makes the certificate signed with them expired.
    const QStringList past{u"-startdate"_s, u"20200101000000Z"_s, u"-enddate"_s, u"20200102000000Z"_s};
    // && stops at the first step that fails, leaving that step's m_error; the servers come after
    // both CAs because they are signed by them.
    return makeCa(u"ca"_s, u"postern test CA"_s) && makeCa(u"other-ca"_s, u"postern other test CA"_s) &&
           makeServer(u"server"_s, u"signer_main"_s, u"server_local"_s, now) &&
           makeServer(u"expired"_s, u"signer_main"_s, u"server_local"_s, past) &&
           makeServer(u"other-host"_s, u"signer_main"_s, u"server_other"_s, now) &&
           makeServer(u"untrusted"_s, u"signer_other"_s, u"server_local"_s, now);
}

} // namespace postern::test
