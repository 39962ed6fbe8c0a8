#!/usr/bin/env node
// Runs the fake network on 127.0.0.1 on a free port and prints one JSON line
// when it is ready: {"port", "base", "settings", "control", "faucet", "paymail"}, where
// "settings" is a complete VN_SETTINGS_FILE override pointing every service at
// this process. Stops on SIGTERM or SIGINT, and with --exit-with-stdin also
// when its standard input closes (so it never outlives the test that started it).
import { startFakenet } from './lib/app.mjs'

const fake = await startFakenet()
process.stdout.write(`${JSON.stringify({
  port: fake.port,
  base: fake.base,
  settings: fake.settings,
  control: fake.control,
  faucet: fake.faucetAddress,
  paymail: fake.paymail
})}\n`)

let stopping = false
function stop () {
  if (stopping) return
  stopping = true
  fake.close().then(() => process.exit(0))
  setTimeout(() => process.exit(0), 2000).unref()
}

process.on('SIGTERM', stop)
process.on('SIGINT', stop)
if (process.argv.includes('--exit-with-stdin')) {
  process.stdin.on('end', stop)
  process.stdin.on('close', stop)
  process.stdin.resume()
}
// A fault in one request must not take the fake down for every later test.
process.on('uncaughtException', e => process.stderr.write(`fakenet: uncaught: ${e?.stack ?? e}\n`))
