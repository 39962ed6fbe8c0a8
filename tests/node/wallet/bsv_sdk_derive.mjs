// Independent derivation for the key tests: reads a JSON file of
// [{"entropy": hex, "paths": ["m/44'/236'/1'/0/0", ...]}] and prints, per
// entry, the 12 words @bsv/sdk makes of the entropy and, per path, the
// compressed public key and P2PKH address it derives (empty passphrase).
import { readFileSync } from 'node:fs';
import { Mnemonic, HD } from '../../fakenet/node_modules/@bsv/sdk/dist/esm/mod.js';

const requests = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const answers = requests.map(({ entropy, paths }) => {
  const mnemonic = Mnemonic.fromEntropy(Array.from(Buffer.from(entropy, 'hex')));
  const root = HD.fromSeed(mnemonic.toSeed(''));
  const keys = {};
  for (const path of paths) {
    const key = root.derive(path).privKey;
    keys[path] = [key.toPublicKey().toString(), key.toAddress()];
  }
  return { mnemonic: mnemonic.toString(), keys };
});
process.stdout.write(JSON.stringify(answers));
