// The fakes' shared TLS material: reused while fresh, renewed once a day, and
// a renewal never changes the files a running fake has handed to its node.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync } from 'node:fs'
import { tmpdir, userInfo } from 'node:os'
import { join } from 'node:path'
import { makeTestTls } from '../lib/test_ca.mjs'

const HOUR_S = 3600

// Moves a file's or folder's times the given hours into the past.
function age (path, hours) {
  const then = Date.now() / 1000 - hours * HOUR_S
  utimesSync(path, then, then)
}

describe('shared test TLS material', () => {
  const savedTmp = process.env.TMPDIR
  let root
  before(() => {
    root = mkdtempSync(join(tmpdir(), 'fakenet-ca-test-'))
    process.env.TMPDIR = root
  })
  after(() => {
    if (savedTmp === undefined) delete process.env.TMPDIR
    else process.env.TMPDIR = savedTmp
    rmSync(root, { recursive: true, force: true })
  })

  test('a renewal leaves the files of material already in use as they were', () => {
    const first = makeTestTls()
    const ca = readFileSync(first.caFile)
    const local = readFileSync(first.localCertFile)
    assert.equal(makeTestTls().caFile, first.caFile, 'fresh material is shared')

    age(join(first.dir, 'local.pem'), 25)
    const renewed = makeTestTls()
    assert.notEqual(renewed.dir, first.dir)
    assert.notDeepEqual(readFileSync(renewed.caFile), ca, 'a renewal makes a new CA')
    assert.deepEqual(readFileSync(first.caFile), ca)
    assert.deepEqual(readFileSync(first.localCertFile), local)
    assert.equal(makeTestTls().caFile, renewed.caFile, 'the renewed material is shared next')
  })

  test('a renewal removes material whose certificates ran out and keeps the rest', () => {
    const link = join(root, `fakenet-tls-${userInfo().uid}`)
    const expired = `${link}-expired`
    const recent = `${link}-recent`
    const stranger = join(root, 'fakenet-tls-other')
    for (const dir of [expired, recent, stranger]) mkdirSync(dir)
    age(expired, 4 * 24)
    age(stranger, 4 * 24)
    age(recent, 30)

    const current = makeTestTls()
    age(join(current.dir, 'local.pem'), 25)
    const renewed = makeTestTls()

    assert.equal(existsSync(expired), false)
    assert.equal(existsSync(recent), true)
    assert.equal(existsSync(stranger), true, 'another name is not the fakes\' material')
    assert.equal(existsSync(renewed.caFile), true)
    assert.equal(existsSync(current.caFile), true, 'material a day old may still be in use')
  })
})
