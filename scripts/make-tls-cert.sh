#!/usr/bin/env bash
# Makes the TLS key pair of this install, resource/ssl/self.crt and self.key
# (self-signed for 127.0.0.1 and localhost), when there is none yet. The key
# is made on each machine and never kept in the source tree.
#   scripts/make-tls-cert.sh [RESOURCE_DIR]   (default: build/stage/resource)
set -euo pipefail
cd "$(dirname "$0")/.."
resource_dir="${1:-build/stage/resource}"
ssl_dir="$resource_dir/ssl"
mkdir -p "$ssl_dir"

# Several tests or builds may ask at once: one makes the pair, the others
# wait and find it.
exec 9>"$ssl_dir/.make-tls-cert.lock"
flock 9
if [ -s "$ssl_dir/self.crt" ] && [ -s "$ssl_dir/self.key" ]; then
    exit 0
fi

tmp="$(mktemp -d "$ssl_dir/.new.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
    -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$tmp/key.pem" -out "$tmp/self.crt" >/dev/null 2>&1
# The programs read an RSA key in its traditional PEM form.
openssl rsa -in "$tmp/key.pem" -traditional -out "$tmp/self.key" >/dev/null 2>&1
chmod 600 "$tmp/self.key"
mv "$tmp/self.key" "$ssl_dir/self.key"
mv "$tmp/self.crt" "$ssl_dir/self.crt"
