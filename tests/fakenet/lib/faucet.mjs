// The faucet: a key the fake holds, with a large coin minted at start-up.
// Funding an address is an ordinary signed P2PKH transaction from that coin,
// submitted through the same checks as any broadcast, so the funded coin is
// real and spendable by whoever holds the address's key.
import { createHash } from 'node:crypto'
import { P2PKH, PrivateKey, Transaction } from '@bsv/sdk'
import { serializePlain } from './rawtx.mjs'
import { p2pkhScript } from './script.mjs'
import { minimumFee } from './validation.mjs'

const MINTED_SATS = 100_000_000_000_000n // one million BSV
const FUNDING_TX_SIZE = 260 // bytes: one signed P2PKH input, two P2PKH outputs, with room

export function keyFromSeed (seed) {
  return PrivateKey.fromString(createHash('sha256').update(seed).digest('hex'), 'hex')
}

function coinbaseHex (hash160, tag) {
  return Buffer.from(serializePlain({
    version: 1,
    inputs: [{ prevTxid: '00'.repeat(32), vout: 0xffffffff, script: Buffer.from(tag, 'utf8'), sequence: 0xffffffff }],
    outputs: [{ satoshis: MINTED_SATS, script: p2pkhScript(hash160) }],
    lockTime: 0
  })).toString('hex')
}

export class Faucet {
  constructor (ledger) {
    this.ledger = ledger
    this.key = keyFromSeed('vn-fakenet faucet')
    this.address = this.key.toAddress()
    const minted = ledger.mint(coinbaseHex(this.key.toPublicKey().toHash(), `fakenet ${Date.now()}`))
    this.coin = { txid: minted.txid, vout: 0 }
    this.queue = Promise.resolve()
  }

  // Sends `sats` to `address`; one funding at a time, each spending the last change.
  fund (address, sats) {
    const run = this.queue.then(() => this.fundNow(address, sats))
    this.queue = run.catch(() => {})
    return run
  }

  async fundNow (address, sats) {
    const source = this.ledger.tx(this.coin.txid)
    const available = this.ledger.output(this.coin.txid, this.coin.vout).satoshis
    const fee = BigInt(minimumFee(FUNDING_TX_SIZE, this.ledger.minFeePerKb))
    if (BigInt(sats) + fee > available) throw new Error('faucet is empty')
    const tx = new Transaction()
    tx.addInput({
      sourceTransaction: Transaction.fromHex(source.hex),
      sourceOutputIndex: this.coin.vout,
      unlockingScriptTemplate: new P2PKH().unlock(this.key)
    })
    tx.addOutput({ satoshis: sats, lockingScript: new P2PKH().lock(address) })
    tx.addOutput({ satoshis: Number(available - BigInt(sats) - fee), lockingScript: new P2PKH().lock(this.address) })
    await tx.sign()
    const result = this.ledger.submit(tx.toHex(), 'faucet')
    if (!result.ok) throw new Error(`faucet transaction refused: ${result.verdict.code}`)
    this.coin = { txid: result.entry.txid, vout: 1 }
    return { txid: result.entry.txid, vout: 0, satoshis: sats, address, hex: result.entry.hex }
  }
}
