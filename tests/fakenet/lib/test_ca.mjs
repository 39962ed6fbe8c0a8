// TLS material for the fake's HTTPS hosts, made fresh at every start with the
// openssl program in a temporary folder: a test CA and a certificate it signs
// for the foreign paymail hosts ("*.paymail.test" and "paymail.test"), and a
// self-signed certificate for 127.0.0.1 that stands in for the local paymail
// host's own. Short-lived EC keys (3 days), made once a day per user and
// shared by the fakes started meanwhile (making them costs about a second).
import { execFileSync } from 'node:child_process'
import {
  lstatSync, mkdtempSync, readdirSync, readFileSync, realpathSync, renameSync, rmSync, statSync,
  symlinkSync, writeFileSync
} from 'node:fs'
import { tmpdir, userInfo } from 'node:os'
import { basename, dirname, join } from 'node:path'

const REUSE_MS = 24 * 3600 * 1000
const VALID_MS = 3 * 24 * 3600 * 1000  // the certificates' -days 3

export const FOREIGN_DOMAIN = 'paymail.test'

function openssl (args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] })
}

const EC_KEY = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']

function makeInto (dir) {
  openssl(['req', '-x509', ...EC_KEY, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '3',
    '-subj', '/CN=fakenet test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], dir)
  openssl(['req', ...EC_KEY, '-keyout', 'foreign.key', '-out', 'foreign.csr',
    '-subj', `/CN=${FOREIGN_DOMAIN}`], dir)
  writeFileSync(join(dir, 'foreign.ext'),
    `subjectAltName=DNS:${FOREIGN_DOMAIN},DNS:*.${FOREIGN_DOMAIN}\n` +
    'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n')
  openssl(['x509', '-req', '-in', 'foreign.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key',
    '-CAcreateserial', '-days', '3', '-out', 'foreign.pem', '-extfile', 'foreign.ext'], dir)
  openssl(['req', '-x509', ...EC_KEY, '-keyout', 'local.key', '-out', 'local.pem', '-days', '3',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'], dir)
}

function fresh (dir) {
  try {
    return Date.now() - statSync(join(dir, 'local.pem')).mtimeMs < REUSE_MS
  } catch {
    return false
  }
}

function load (dir) {
  try {
    const read = name => readFileSync(join(dir, name))
    return {
      dir,
      caFile: join(dir, 'ca.pem'),
      localCertFile: join(dir, 'local.pem'),
      foreign: { key: read('foreign.key'), cert: read('foreign.pem') },
      local: { key: read('local.key'), cert: read('local.pem') }
    }
  } catch {
    return null
  }
}

// Material folders whose certificates have run out: no fake can still use them.
function removeExpired (link) {
  const parent = dirname(link)
  const stem = basename(link)
  for (const name of readdirSync(parent)) {
    if (name !== stem && !name.startsWith(`${stem}-`) && !name.startsWith(`${stem}.`)) continue
    const path = join(parent, name)
    try {
      const made = lstatSync(path)
      if (made.isDirectory() && Date.now() - made.mtimeMs > VALID_MS) {
        rmSync(path, { recursive: true, force: true })
      }
    } catch {}
  }
}

// The shared material when it is fresh; otherwise new material in a folder of
// its own, which the shared link then points at. A fake hands its clients the
// paths of the folder itself, never of the link: the node reads the CA files
// at every request, so a renewal by a fake started later must not change the
// files under a fake that is still running.
export function makeTestTls () {
  const link = join(tmpdir(), `fakenet-tls-${userInfo().uid}`)
  if (fresh(link)) {
    try {
      const shared = load(realpathSync(link))
      if (shared) return shared
    } catch {}
  }
  const work = mkdtempSync(`${link}-`)
  makeInto(work)
  removeExpired(link)
  const next = `${work}.link`
  try {
    symlinkSync(work, next)
    try {
      renameSync(next, link)
    } catch {
      // A folder of an earlier layout stands in the link's place.
      rmSync(link, { recursive: true, force: true })
      renameSync(next, link)
    }
  } catch {
    rmSync(next, { force: true })
  }
  return load(work)
}
