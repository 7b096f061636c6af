// The Node peer of the signal servers' fan-out (see fanoutserver.c, which it mirrors): listens
// on PORT (0: a free one, printed as "port N"), greets each client with "Connessione OK", and for
// each signal file "tsN.txt" written into FOLDER (fs.watch) sends "NN CODE H.MM.SS" to every
// client in the order they came.
//
// usage: node fanout_node.js PORT FOLDER
'use strict';
const fs = require('fs');
const net = require('net');
const path = require('path');

const port = Number(process.argv[2]);
const folder = process.argv[3];
const clients = new Set();
const two = (n) => String(n).padStart(2, '0');

const server = net.createServer((socket) => {
  socket.setNoDelay(true);
  clients.add(socket);
  socket.write('Connessione OK');
  socket.on('data', () => {});
  socket.on('error', () => {});
  socket.on('close', () => clients.delete(socket));
});

fs.watch(folder, (event, name) => {
  const m = /^ts(\d+)\.txt$/.exec(name || '');
  if (!m || Number(m[1]) < 1 || Number(m[1]) > 50) return;
  const file = path.join(folder, name);
  let code;
  try {
    code = fs.readFileSync(file).subarray(0, 2);
  } catch (e) {
    return;
  }
  if (code.length < 2) return;
  try {
    fs.unlinkSync(file);
  } catch (e) {
    return;
  }
  const t = new Date();
  const message =
      `${two(m[1])} ${code.toString('latin1')} ${t.getHours()}.${two(t.getMinutes())}.${two(t.getSeconds())}`;
  for (const socket of clients) socket.write(message);
});

server.listen({port, backlog: 1024}, () => {
  console.log(`port ${server.address().port}`);
});
