// The 3D view: the model's world items as the main camera sees them. The engine's space is left-handed
// (+z forward), three.js's right-handed: every point has its z negated, and rotations follow
// (a quaternion [x, y, z, w] becomes [-x, -y, z, w]); the engine's clockwise front faces come out
// counter-clockwise, which is three.js's front.
import * as THREE from 'three';

const mirrorQ = (q) => new THREE.Quaternion(-q[0], -q[1], q[2], q[3]);
const mirrorV = (v) => new THREE.Vector3(v[0], v[1], -v[2]);

export class View3D {
  constructor(canvas) {
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(0x20242b);
    // Soft enough that a light surface facing the sun keeps its shade instead of burning out to white.
    this.scene.add(new THREE.HemisphereLight(0xe8eef8, 0x303030, 1.1));
    const sun = new THREE.DirectionalLight(0xffffff, 1.2);
    sun.position.set(3, 8, -2);
    this.scene.add(sun);
    this.camera = new THREE.PerspectiveCamera(60, 16 / 9, 0.3, 1000);
    this.items = new Map();  // key -> { node, mesh }
    this.size = [0, 0];
  }

  resize(width, height) {
    if (this.size[0] === width && this.size[1] === height) return;
    this.size = [width, height];
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
  }

  material(item) {
    const [r, g, b, a] = item.color;
    const transparent = a < 0.999;
    // The model's colours are display colours, as the pictures draw them (three.js works in linear light).
    const color = new THREE.Color().setRGB(r, g, b, THREE.SRGBColorSpace);
    // Meshes (the cones) are drawn flat in their colour: no normals to compute every frame.
    const Kind = item.kind === 'mesh' ? THREE.MeshBasicMaterial : THREE.MeshLambertMaterial;
    return new Kind({ color, transparent, opacity: a,
      side: item.kind === 'mesh' ? THREE.DoubleSide : THREE.FrontSide, depthWrite: !transparent,
      wireframe: !!item.trigger });
  }

  geometry(item) {
    switch (item.kind) {
      case 'box': return new THREE.BoxGeometry(item.size[0], item.size[1], item.size[2]);
      case 'sphere': return new THREE.SphereGeometry(item.radius, 20, 14);
      case 'capsule': {
        const g = new THREE.CapsuleGeometry(item.radius, Math.max(0, item.height - 2 * item.radius), 6, 14);
        if (item.direction === 0) g.rotateZ(Math.PI / 2);
        if (item.direction === 2) g.rotateX(Math.PI / 2);
        return g;
      }
      default: return new THREE.BufferGeometry();
    }
  }

  // Shape items keep their node while their shape is the same; mesh items refill their buffers.
  update(world) {
    const seen = new Set();
    (world.items || []).forEach((item, i) => {
      const key = `${i}:${item.kind}:${item.object}:${item.size ?? ''}:${item.radius ?? ''}:${item.height ?? ''}`;
      seen.add(key);
      let entry = this.items.get(key);
      if (!entry) {
        const mesh = new THREE.Mesh(this.geometry(item), this.material(item));
        const node = new THREE.Group();
        node.add(mesh);
        this.scene.add(node);
        entry = { node, mesh, color: '' };
        this.items.set(key, entry);
      }
      const colorKey = item.color.join(',');
      if (entry.color !== colorKey) {
        entry.mesh.material.dispose();
        entry.mesh.material = this.material(item);
        entry.color = colorKey;
      }
      if (item.kind === 'mesh') {
        // The buffers are refilled in place while the mesh keeps its size.
        const v = item.vertices;
        const g = entry.mesh.geometry;
        let attr = g.getAttribute('position');
        if (!attr || attr.array.length !== v.length) {
          attr = new THREE.BufferAttribute(new Float32Array(v.length), 3);
          g.setAttribute('position', attr);
        }
        const pos = attr.array;
        for (let k = 0; k < v.length; k += 3) { pos[k] = v[k]; pos[k + 1] = v[k + 1]; pos[k + 2] = -v[k + 2]; }
        attr.needsUpdate = true;
        const t = item.triangles;
        let index = g.getIndex();
        if (!index || index.array.length !== t.length) {
          index = new THREE.BufferAttribute(new Uint32Array(t.length), 1);
          g.setIndex(index);
        }
        index.array.set(t);
        index.needsUpdate = true;
        g.computeBoundingSphere();
        entry.node.position.set(0, 0, 0);
        entry.node.quaternion.identity();
        entry.node.scale.set(1, 1, 1);
      } else {
        entry.node.position.copy(mirrorV(item.position));
        entry.node.quaternion.copy(mirrorQ(item.rotation));
        entry.node.scale.set(item.scale[0], item.scale[1], item.scale[2]);
        entry.mesh.position.copy(mirrorV(item.center || [0, 0, 0]));
      }
    });
    for (const [key, entry] of this.items) {
      if (seen.has(key)) continue;
      this.scene.remove(entry.node);
      entry.mesh.geometry.dispose();
      entry.mesh.material.dispose();
      this.items.delete(key);
    }
    const cam = world.camera;
    this.hasCamera = !!cam;
    if (cam) {
      this.camera.position.copy(mirrorV(cam.position));
      this.camera.quaternion.copy(mirrorQ(cam.rotation));
      if (this.camera.fov !== cam.fieldOfView || this.camera.near !== cam.near || this.camera.far !== cam.far) {
        this.camera.fov = cam.fieldOfView;
        this.camera.near = cam.near;
        this.camera.far = cam.far;
        this.camera.updateProjectionMatrix();
      }
    }
  }

  render() {
    if (this.hasCamera) this.renderer.render(this.scene, this.camera);
    else this.renderer.clear();
  }

  // Draws now and counts the distinct colours of every 97th pixel (the browser tests' "did it draw").
  colours() {
    this.render();
    const gl = this.renderer.getContext();
    const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    const seen = new Set();
    for (let i = 0; i < px.length; i += 4 * 97) seen.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
    return seen.size;
  }
}
