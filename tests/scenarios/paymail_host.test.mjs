// The local paymail host as VNS runs it: started at start-up on the port of
// its setting, reached over TLS with the certificate it wrote as the only
// trusted CA; a second node given the same port reports it once and runs on.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, rmSync } from 'node:fs'
import https from 'node:https'
import path from 'node:path'
import { freePort } from './lib/ports.mjs'
import { offlineSettings, startVns } from './lib/vns.mjs'

const started = []
after(async () => {
  for (const vns of started) {
    await vns.stop()
    rmSync(vns.root, { recursive: true, force: true })
  }
})


function getPinned (port, ca, target) {
  return new Promise((resolve, reject) => {
    const req = https.get({ host: '127.0.0.1', port, path: target, ca, minVersion: 'TLSv1.2' }, (res) => {
      let body = ''
      res.setEncoding('utf8')
      res.on('data', (chunk) => { body += chunk })
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }))
    })
    req.on('error', reject)
    req.setTimeout(10000, () => req.destroy(new Error('timed out')))
  })
}

test('VNS serves bsvalias over TLS on its port; a second node on that port runs without a host', async () => {
  const port = await freePort()
  const settings = { ...offlineSettings, local_paymail: { port } }
  const first = await startVns({ settings })
  started.push(first)
  const cert = readFileSync(path.join(first.dataParent, 'VelkoNode', 'paymail_stub_cert.pem'))
  const answer = await getPinned(port, cert, '/.well-known/bsvalias')
  assert.equal(answer.status, 200)
  assert.equal(answer.headers.connection, 'close')
  assert.equal(answer.headers['access-control-allow-origin'], undefined)
  const doc = JSON.parse(answer.body)
  assert.equal(doc.bsvalias, '1.0')
  assert.equal(doc.capabilities.pki, `https://127.0.0.1:${port}/api/bsvalias/id/{alias}@{domain.tld}`)
  const unknown = await getPinned(port, cert, '/api/bsvalias/id/nobody@velkonode.io')
  assert.deepEqual([unknown.status, unknown.body], [404, '{"error":"unknown handle"}'])

  const second = await startVns({ settings })
  started.push(second)
  const said = second.stderr.split('\n').filter((l) => l.startsWith('Paymail stub:'))
  assert.deepEqual(said, [`Paymail stub: bind 127.0.0.1:${port} failed (already running?).`])
  second.send('auto pay off')
  await second.waitFor('[VN-AUTOPAY]')
  assert.equal((await getPinned(port, cert, '/.well-known/bsvalias')).status, 200)
})
