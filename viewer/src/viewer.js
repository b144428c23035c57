// The viewer page of `kelvo view`: loads the glTF asset embedded in the page (base64 in the
// #kelvo-model script) with three.js's loader, shows it through the asset's own camera with
// orbit controls, lists the product structure (click to highlight) and shows each material of
// the asset on a swatch, since the format applies materials to no geometry of its own.

import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const SWATCH = 96; // pixels of a material swatch

const view = document.getElementById('view');
const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio || 1);
renderer.autoClear = false;
view.appendChild(renderer.domElement);

let state = null; // what is shown: scene, camera, controls, swatches, highlight

function decode(base64) {
  const text = atob(base64.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

function message(text) {
  document.getElementById('message').textContent = text;
}

// The asset's camera, or one that frames the product when it has none.
function viewCamera(gltf, scene) {
  const aspect = Math.max(view.clientWidth, 1) / Math.max(view.clientHeight, 1);
  let camera = gltf.cameras.length > 0 ? gltf.cameras[0] : null;
  let target = new THREE.Vector3();
  if (camera) {
    camera.updateWorldMatrix(true, false);
    const given = camera.userData.target;
    if (Array.isArray(given)) {
      target.fromArray(given);
    } else {
      camera.getWorldDirection(target).add(camera.getWorldPosition(new THREE.Vector3()));
    }
    // Orbit controls move the camera in world space: take it out of its parent, where it was.
    const world = camera.matrixWorld.clone();
    scene.attach(camera);
    world.decompose(camera.position, camera.quaternion, camera.scale);
  } else {
    const box = new THREE.Box3().setFromObject(scene);
    const size = box.getSize(new THREE.Vector3()).length() || 1;
    box.getCenter(target);
    camera = new THREE.PerspectiveCamera(45, aspect, size / 1000, size * 10);
    camera.position.copy(target).add(new THREE.Vector3(size, size * 0.6, size));
    camera.lookAt(target);
  }
  return { camera, target };
}

function resize() {
  if (!state) return;
  const width = Math.max(view.clientWidth, 1);
  const height = Math.max(view.clientHeight, 1);
  renderer.setSize(width, height, false);
  const camera = state.camera;
  if (camera.isPerspectiveCamera) {
    camera.aspect = width / height;
  } else {
    const half = (camera.top - camera.bottom) / 2;
    camera.left = -half * width / height;
    camera.right = half * width / height;
  }
  camera.updateProjectionMatrix();
  render();
}

function render() {
  if (!state) return;
  const width = Math.max(view.clientWidth, 1);
  const height = Math.max(view.clientHeight, 1);
  renderer.setScissorTest(false);
  renderer.setViewport(0, 0, width, height);
  renderer.setClearColor(state.scene.background, 1);
  renderer.clear();
  renderer.render(state.scene, state.camera);
  // The material swatches, along the bottom right corner.
  state.swatches.forEach((swatch, index) => {
    const x = width - (index + 1) * (SWATCH + 8);
    renderer.setViewport(x, 8, SWATCH, SWATCH);
    renderer.setScissor(x, 8, SWATCH, SWATCH);
    renderer.setScissorTest(true);
    renderer.setClearColor(0x10141a, 1);
    renderer.clear();
    renderer.render(swatch, state.swatchCamera);
  });
  renderer.setScissorTest(false);
}

// Scenes that show each lit material of the asset on a square facing the viewer.
function swatchScenes(materials) {
  const geometry = new THREE.PlaneGeometry(2, 2);
  const scenes = [];
  for (const material of materials) {
    if (!material.isMeshStandardMaterial) continue;
    const scene = new THREE.Scene();
    scene.add(new THREE.Mesh(geometry, material));
    scene.add(new THREE.AmbientLight(0xffffff, Math.PI * 0.7));
    const light = new THREE.DirectionalLight(0xffffff, Math.PI * 0.3);
    light.position.set(1, 1, 1.5); // off the axis of view: no highlight hides the colour
    scene.add(light);
    scenes.push(scene);
  }
  return scenes;
}

function listMaterials(materials) {
  const list = document.getElementById('materials');
  list.replaceChildren();
  // The archive's own materials; points and lines carry only their colour.
  for (const material of materials.filter((m) => m.isMeshStandardMaterial)) {
    const item = document.createElement('li');
    const chip = document.createElement('span');
    chip.className = 'swatch';
    chip.style.background = '#' + (material.color ? material.color.getHexString(THREE.SRGBColorSpace) : '888888');
    item.append(chip, document.createTextNode(material.name || 'material'));
    if (material.map) item.append(document.createTextNode(' (texture)'));
    list.append(item);
  }
}

function highlight(object, entry) {
  if (state.highlight) {
    state.scene.remove(state.highlight);
    state.highlight.dispose();
    state.highlight = null;
  }
  document.querySelectorAll('#structure .selected').forEach((e) => e.classList.remove('selected'));
  if (object) {
    state.highlight = new THREE.BoxHelper(object, 0xffd040);
    state.scene.add(state.highlight);
    entry.classList.add('selected');
  }
  render();
}

// The product structure as nested, collapsible entries: each Instance3D node (and the root
// reference) with its children; representation instances as leaves.
function listStructure(root) {
  const list = document.getElementById('structure');
  list.replaceChildren();
  let depth = 0;
  function entry(object, parent) {
    const kind = object.userData.kind;
    if (kind !== 'Reference3D' && kind !== 'Instance3D' && kind !== 'InstanceRep') return;
    const item = document.createElement('li');
    item.dataset.kind = kind;
    // The names as the archive gives them: three.js makes node names safe for animation paths.
    const own = kind === 'Reference3D' ? object.userData.reference : object.userData.instance;
    const label = (own && own.name) || object.name || '(no name)';
    const reference = kind === 'Instance3D' && object.userData.reference && object.userData.reference.name;
    if (kind === 'InstanceRep') {
      item.className = 'leaf rep';
      item.textContent = label;
      item.addEventListener('click', (event) => { event.stopPropagation(); highlight(object, item); });
      parent.append(item);
      return;
    }
    item.className = kind === 'Instance3D' ? 'instance' : 'root';
    const details = document.createElement('details');
    details.open = depth < 2; // the root and its children open
    const summary = document.createElement('summary');
    const name = document.createElement('span');
    name.className = 'label';
    name.textContent = label;
    name.title = reference ? `instance of ${reference}` : label;
    // The arrow opens and closes the entry; the name highlights its node.
    name.addEventListener('click', (event) => {
      event.preventDefault();
      highlight(object, item);
    });
    summary.append(name);
    const children = document.createElement('ul');
    details.append(summary, children);
    item.append(details);
    parent.append(item);
    ++depth;
    for (const child of object.children) entry(child, children);
    --depth;
  }
  for (const child of root.children) entry(child, list);
}

async function show(buffer) {
  const loader = new GLTFLoader();
  const gltf = await loader.parseAsync(buffer, '');
  const scene = gltf.scene;
  const extras = scene.userData || {};
  const background = extras.backgroundColor;
  scene.background = Array.isArray(background)
    ? new THREE.Color().setRGB(background[0], background[1], background[2], THREE.SRGBColorSpace)
    : new THREE.Color(0x202830);
  // glTF has no ambient light: the format's ambient colours of the lights come back here.
  const ambient = new THREE.Color(0, 0, 0);
  scene.traverse((object) => {
    if (object.isLight && Array.isArray(object.userData.ambient)) {
      ambient.r += object.userData.ambient[0];
      ambient.g += object.userData.ambient[1];
      ambient.b += object.userData.ambient[2];
    }
    if (object.isPoints) object.material.size = 4;
  });
  scene.add(new THREE.AmbientLight(ambient, Math.PI));
  const { camera, target } = viewCamera(gltf, scene);
  if (state) {
    state.controls.dispose();
  }
  const controls = new OrbitControls(camera, renderer.domElement);
  controls.target.copy(target);
  controls.update();
  controls.addEventListener('change', render);
  const materials = await gltf.parser.getDependencies('material');
  state = {
    scene, camera, controls, highlight: null,
    swatches: swatchScenes(materials),
    swatchCamera: new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 10),
    gltf,
  };
  state.swatchCamera.position.set(0, 0, 2);
  document.getElementById('title').textContent = document.title;
  listStructure(scene);
  listMaterials(materials);
  resize();
  return state;
}

document.getElementById('toggle').addEventListener('click', () => {
  document.getElementById('panel').classList.toggle('collapsed');
  resize();
});
window.addEventListener('resize', resize);

const embedded = document.getElementById('kelvo-model').textContent;
// What a test or a host page may reach: show another asset, and what is shown.
window.kelvoViewer = {
  ready: embedded.trim().length > 0 && !embedded.includes('%%')
    ? show(decode(embedded)).then(() => true, (error) => { message(String(error)); throw error; })
    : Promise.resolve(false),
  load: (buffer) => show(buffer),
  // The name the asset gives the camera shown (three.js's safe form of it).
  cameraName: () => (state ? state.camera.name : ''),
  render,
  get state() { return state; },
};
