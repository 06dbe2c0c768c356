#pragma once

#include <QByteArray>

// Whether a PEM text holds a block with one of the given labels ("CERTIFICATE",
// "RSA PRIVATE KEY") whose body is base64 of one whole DER element: the shape
// of the TLS files, checked without the TLS library, which only the first
// secure connection loads. Header lines inside the block (an encrypted key's)
// are allowed; whether the element is a usable certificate or key is not
// judged here.
bool pem_has_block(const QByteArray &pem, std::initializer_list<const char *> labels);
