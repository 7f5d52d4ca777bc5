// A loopback HTTPS stand-in for outside services that the launcher reaches through their real addresses: a test
// CA and a certificate for the given host names made with the openssl program, and the harness options that send
// those names here and trust the CA.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs/promises'
import https from 'node:https'
import os from 'node:os'
import path from 'node:path'

async function makeCertificates(folder, hosts) {
  const file = (name) => path.join(folder, name)
  const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] })
  openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
    '-subj', '/CN=Orvane Test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign')
  openssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', file('server.key'), '-out', file('server.csr'),
    '-subj', '/CN=orvane-fake')
  await fs.writeFile(file('server.ext'),
    `basicConstraints=CA:FALSE\nsubjectAltName=${hosts.map((host) => `DNS:${host}`).join(',')}\n`)
  openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('server.ext'))
  return { key: await fs.readFile(file('server.key')), cert: await fs.readFile(file('server.pem')), ca: file('ca.pem') }
}

// Serves `handler` over TLS on a loopback port for `hosts`. `harnessArgs` are the harness options that route
// those hosts here; `close()` stops serving and removes the certificates.
export async function startTlsFake(hosts, handler) {
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-tls-fake-'))
  const { key, cert, ca } = await makeCertificates(folder, hosts)
  const server = https.createServer({ key, cert }, handler)
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = server.address().port
  return {
    harnessArgs: [...hosts.flatMap((host) => ['--connect-to', `${host}:443:127.0.0.1:${port}`]), '--ca-file', ca],
    async close() {
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
      await fs.rm(folder, { recursive: true, force: true })
    },
  }
}
